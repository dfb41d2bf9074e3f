// One bulk endpoint of a claimed interface. An IN pipe runs a worker thread
// that keeps reads pending on every free buffer of its pool and queues what
// arrives for readers; an OUT pipe writes synchronously, adding the
// zero-length packet that ends a transfer of whole packets, or, once
// started, queues writes that its worker sees through, resubmitting those a
// failed write held up after an abort and reset.
//
// Lock order: the object lock (received queue, synchronous writes, the
// reader's view of the worker) before the pipe lock (enabled flag, pending
// transfers); the pool has its own lock, which is also the worker's wake-up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include <usbkit/interfaces.h>

#include "sdk/base/tlstatus.h"
#include "sdk/bulk/bulkendpointinfo.h"

namespace korsdk {

class BulkPipe;
struct BulkPoolBuffer;

// A received transfer lent to a reader: its bytes stay valid until it is
// released (or destroyed), which gives the buffer back to the pipe's pool,
// even when the pipe is closed meanwhile. It is released before the pipe
// itself is destroyed.
class ReceivedTransfer {
 public:
  ReceivedTransfer() = default;
  ReceivedTransfer(ReceivedTransfer&& other) noexcept;
  ReceivedTransfer& operator=(ReceivedTransfer&& other) noexcept;
  ReceivedTransfer(const ReceivedTransfer&) = delete;
  ReceivedTransfer& operator=(const ReceivedTransfer&) = delete;
  ~ReceivedTransfer() { Release(); }

  std::span<const uint8_t> bytes() const;
  void Release();

 private:
  friend class BulkPipe;
  BulkPipe* pipe_ = nullptr;
  BulkPoolBuffer* buffer_ = nullptr;
};

class BulkPipe {
 public:
  static constexpr uint32_t kDefaultBufferCount = 32;
  static constexpr uint32_t kSyncTimeoutMs = 500;
  // Failed reads in a row the worker recovers from (abort and reset), each
  // after a longer pause than the one before; the next one ends the worker.
  static constexpr uint32_t kMaxRecoveries = 5;
  static constexpr int64_t kFirstRecoveryPauseMs = 10;

  enum ThreadState : int { kThreadNone = 0, kThreadStarting = 1, kThreadRunning = 2, kThreadEnded = 4 };

  explicit BulkPipe(bool directionIn);
  ~BulkPipe();
  BulkPipe(const BulkPipe&) = delete;
  BulkPipe& operator=(const BulkPipe&) = delete;

  // Both take effect at the next start.
  void SetBufferCount(uint32_t count) { bufferCount_ = count; }
  // 0: the endpoint's packet size.
  void SetMaxTransferSize(uint32_t bytes) { maxTransferSize_ = bytes; }
  uint32_t MaxTransferSize() const;
  bool IsOpened() const { return opened_; }
  bool IsStarted() const { return started_; }
  bool IsErrorSeen() const { return errorSeen_; }
  int ThreadState() const { return threadState_.load(); }

  TLSTATUS OpenPipeImpl(usbkit::UsbInterfaceInterface* usbInterface, const BulkEndpointInfo& endpoint);
  TLSTATUS OpenAndStartPipe(usbkit::UsbInterfaceInterface* usbInterface, const BulkEndpointInfo& endpoint);
  void StopThread();
  void ClosePipe();
  TLSTATUS WriteBulkDataSync(std::span<const uint8_t> data);

  // Reading side of an IN pipe.
  // Gives every queued transfer back to the pool, so that only what arrives
  // from now on is read.
  void DiscardReceived();
  // 0 while the worker reads; the status that ended it once it gave up.
  TLSTATUS ReaderFailure();
  // Waits on the SDK's clock for the oldest received transfer. 0 with the
  // transfer; TLSTATUS_TIMEOUT at the deadline; the worker's failure once it
  // has given up and nothing is queued; TLSTATUS_NOT_ENABLED when the pipe
  // is not reading (never started, or stopped while waiting).
  TLSTATUS TakeReceived(int64_t deadlineMs, ReceivedTransfer& transfer);

  // Writing side of a started OUT pipe.
  // Copies the data into pool buffers (waiting for free ones) and submits
  // it behind the writes queued before, with the zero-length packet a
  // synchronous write would add. TLSTATUS_NOT_ENABLED when the pipe is not
  // writing (never started, or stopped); the worker's failure once it gave up.
  TLSTATUS WriteBulkDataAsync(std::span<const uint8_t> data);
  // Waits on the SDK's clock until every queued write has reached the
  // device: 0; TLSTATUS_TIMEOUT at the deadline; the worker's failure once it
  // has given up; TLSTATUS_NOT_ENABLED when the pipe stopped with writes left.
  TLSTATUS WaitForPendingWrites(int64_t deadlineMs);
  // 0 while the worker writes; the status that ended it once it gave up.
  TLSTATUS WriterFailure();

 private:
  friend class ReceivedTransfer;
  using PoolBuffer = BulkPoolBuffer;
  struct BufferFifo {
    PoolBuffer* head = nullptr;
    PoolBuffer* tail = nullptr;
    bool empty() const { return head == nullptr; }
    void push(PoolBuffer* buffer);
    PoolBuffer* pop();
  };

  TLSTATUS AllocatePool(uint32_t count, uint32_t size);
  TLSTATUS CreateTransfers();
  void FreePool();
  void ReturnToPool(PoolBuffer* buffer);
  PoolBuffer* TakeFreeBuffer();
  void ReleasePending();
  void ReleaseQueued();

  void ThreadRoutineIn();
  void SubmitFreeBuffers();
  bool WaitForFreeBufferOrStop();
  bool PauseBeforeRecovery(uint32_t recovery);
  // Either worker's next transfer in flight, null when none is, and how it
  // ended: its submission's failure, else what the kit reports once done.
  PoolBuffer* OldestPending();
  static usbkit::Status WaitForTransfer(PoolBuffer& buffer);
  // After a failed transfer of either worker: gives up past kMaxRecoveries
  // failures in a row, else pauses and recovers the pipe. False when the
  // worker is to end (its direction ended with the failure, or a stop).
  bool RecoverOrEnd(bool in, usbkit::Status status, uint32_t& failuresInARow);
  TLSTATUS RecoverFromPipeErrorIn();
  void EndReading(TLSTATUS failure);

  void ThreadRoutineOut();
  bool WaitForWriteOrStop();
  std::vector<PoolBuffer*> TakeFreeBuffers(uint32_t count);
  void SubmitWrite(PoolBuffer* buffer);
  TLSTATUS RecoverFromPipeErrorOut();
  void EndWriting(TLSTATUS failure);
  void WakeWorker();

  // Object lock.
  std::mutex objectLock_;
  std::condition_variable queueChanged_;
  BufferFifo received_;
  bool reading_ = false;
  TLSTATUS readerFailure_ = TLSTATUS_SUCCESS;
  std::condition_variable writesChanged_;
  // Also read by the worker and writers waiting on the pool's condition.
  std::atomic<bool> writing_{false};
  TLSTATUS writerFailure_ = TLSTATUS_SUCCESS;
  // Buffers of writes queued since the start and not yet on the device;
  // changed under this lock (and the pipe lock, with the pending list).
  std::atomic<uint32_t> unwritten_{0};

  // The pipe.
  usbkit::UsbInterfaceInterface* interface_ = nullptr;
  BulkEndpointInfo endpoint_;
  bool opened_ = false;
  bool errorSeen_ = false;
  std::mutex pipeLock_;
  bool enabled_ = false;
  BufferFifo pending_;

  // The pool; its condition is the worker's wake-up.
  std::mutex poolLock_;
  std::condition_variable poolChanged_;
  std::vector<std::unique_ptr<PoolBuffer>> buffers_;
  std::vector<PoolBuffer*> free_;
  // Buffers readers still held when their pool was freed.
  std::vector<std::unique_ptr<PoolBuffer>> retired_;
  uint32_t bufferCount_ = kDefaultBufferCount;
  uint32_t maxTransferSize_ = 0;

  std::thread thread_;
  std::atomic<int> threadState_{kThreadNone};
  std::atomic<bool> stopRequested_{false};

  const bool directionIn_;
  bool started_ = false;
};

}  // namespace korsdk
