/*
 * Moves data over one USB bulk endpoint through a pool of buffers, each paired with a kit
 * transfer. On an IN pipe a buffer goes from the free list to the pending list, then to the
 * received queue, to a reader and back; on a started OUT pipe it goes from free to pending and
 * back. OpenAndStartPipe builds the pool, opens the endpoint, creates the transfers and starts one
 * worker, which waits on the oldest pending transfer. StopThread has to join that worker before
 * FreePool runs. Where locks nest, the pool lock is the innermost, after object and pipe lock.
 */
#include "sdk/bulk/bulkpipe.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "sdk/base/sdkclock.h"
#include "sdk/base/trace.h"
#include "sdk/bulk/statustext.h"

namespace korsdk {

// One unit of the pool: the bytes, the kit transfer that carries them and the link that places it
// in a list. Lists hold raw pointers to it, so it stays at one address from AllocatePool until it
// is freed.
struct BulkPoolBuffer {
  std::vector<uint8_t> data;
  // Created once per start by CreateTransfers and reused for each submission; FreePool releases
  // it, even when a reader still holds the bytes.
  usbkit::UsbTransferInterface* transfer = nullptr;
  // A read the kit refused to start: it counts as that read's result.
  usbkit::Status submitStatus = usbkit::kOk;
  // For a read, the bytes that arrived; for a write, the bytes to send, 0 for a zero-length
  // packet. The size of `data` does not change with it.
  uint32_t length = 0;
  // The only link, so a buffer can be in the pending list or the received queue, but not in both
  // at once.
  BulkPoolBuffer* next = nullptr;
  // Lent to a reader when its pool was freed: kept until the reader lets go.
  bool retired = false;
};

namespace {
constexpr const char* kOpenPipeImplName = "korsdk::BulkPipe::OpenPipeImpl";
constexpr const char* kOpenAndStartName = "korsdk::BulkPipe::OpenAndStartPipe";
constexpr const char* kStopThreadName = "korsdk::BulkPipe::StopThread";
constexpr const char* kThreadRoutineInName = "korsdk::BulkPipe::ThreadRoutineIn";
constexpr const char* kRecoverInName = "korsdk::BulkPipe::RecoverFromPipeErrorIn";
constexpr const char* kWriteName = "korsdk::BulkPipe::WriteBulkDataSync";
constexpr const char* kWriteAsyncName = "korsdk::BulkPipe::WriteBulkDataAsync";
constexpr const char* kThreadRoutineOutName = "korsdk::BulkPipe::ThreadRoutineOut";
constexpr const char* kRecoverOutName = "korsdk::BulkPipe::RecoverFromPipeErrorOut";
}  // namespace

// The source is left empty, so its destructor gives nothing back and the buffer returns to the
// pool once.
ReceivedTransfer::ReceivedTransfer(ReceivedTransfer&& other) noexcept
    : pipe_(std::exchange(other.pipe_, nullptr)), buffer_(std::exchange(other.buffer_, nullptr)) {}

ReceivedTransfer& ReceivedTransfer::operator=(ReceivedTransfer&& other) noexcept {
  // On self-assignment Release would give away the very buffer that is to be kept.
  if (this != &other) {
    Release();
    pipe_ = std::exchange(other.pipe_, nullptr);
    buffer_ = std::exchange(other.buffer_, nullptr);
  }
  return *this;
}

// Covers only what arrived: 64 bytes read into a 512-byte buffer give a span of 64. Empty when no
// transfer is held.
std::span<const uint8_t> ReceivedTransfer::bytes() const {
  if (buffer_ == nullptr) {
    return {};
  }
  return {buffer_->data.data(), buffer_->length};
}

// May be called repeatedly: the pointers are cleared, so a second call, or the destructor after
// it, returns nothing. The pipe is touched only while a buffer is held.
void ReceivedTransfer::Release() {
  if (buffer_ != nullptr) {
    pipe_->ReturnToPool(buffer_);
  }
  pipe_ = nullptr;
  buffer_ = nullptr;
}

// Appends without allocating, since the link lives in the buffer. The caller holds the lock that
// guards the list in question.
void BulkPipe::BufferFifo::push(PoolBuffer* buffer) {
  buffer->next = nullptr;
  if (tail != nullptr) {
    tail->next = buffer;
  } else {
    head = buffer;
  }
  tail = buffer;
}

BulkPipe::PoolBuffer* BulkPipe::BufferFifo::pop() {
  PoolBuffer* buffer = head;
  if (buffer != nullptr) {
    head = buffer->next;
    // With the last buffer gone the tail must be cleared too, or the next push would link to a
    // buffer no longer in the list and leave the head null.
    if (head == nullptr) {
      tail = nullptr;
    }
    buffer->next = nullptr;
  }
  return buffer;
}

BulkPipe::BulkPipe(bool directionIn) : directionIn_(directionIn) {}

BulkPipe::~BulkPipe() {
  StopThread();
  ClosePipe();
}

uint32_t BulkPipe::MaxTransferSize() const {
  return maxTransferSize_ != 0 ? maxTransferSize_ : endpoint_.maxPacketSize;
}

// Opens the endpoint without pool or worker, which is enough for WriteBulkDataSync. The interface
// is borrowed: it is used until ClosePipe drops the pointer and is not released here.
TLSTATUS BulkPipe::OpenPipeImpl(usbkit::UsbInterfaceInterface* usbInterface, const BulkEndpointInfo& endpoint) {
  std::unique_lock object(objectLock_);
  if (opened_) {
    trace(globalTrace(), kTraceError, kOpenPipeImplName, "already opened");
    return TLSTATUS_ALREADY_OPEN;
  }
  if (usbInterface == nullptr || endpoint.maxPacketSize == 0) {
    trace(globalTrace(), kTraceError, kOpenPipeImplName, "OpenUsbPipe failed, st={}",
          StatusText(TLSTATUS_INVALID_PARAMETER));
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Reset comes before any member is set, so a failure leaves the pipe unopened.
  const usbkit::Status status = usbInterface->resetPipe(endpoint.address);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kOpenPipeImplName, "ResetPipe failed, st={}", StatusText(status));
    return status;
  }
  endpoint_ = endpoint;
  interface_ = usbInterface;
  opened_ = true;
  errorSeen_ = false;
  std::lock_guard pipe(pipeLock_);
  enabled_ = true;
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkPipe::OpenAndStartPipe(usbkit::UsbInterfaceInterface* usbInterface, const BulkEndpointInfo& endpoint) {
  if (started_) {
    trace(globalTrace(), kTraceError, kOpenAndStartName, "already started");
    return TLSTATUS_ALREADY_DONE;
  }
  // MaxTransferSize() would not do here: it falls back on `endpoint_`, which OpenPipeImpl sets
  // only later.
  const uint32_t size = maxTransferSize_ != 0 ? maxTransferSize_ : endpoint.maxPacketSize;
  TLSTATUS status = AllocatePool(bufferCount_, size);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kOpenAndStartName, "AllocateAndCreateItems failed, st={}", StatusText(status));
    FreePool();
    return status;
  }
  status = OpenPipeImpl(usbInterface, endpoint);
  if (status == TLSTATUS_SUCCESS) {
    // Needs the interface and endpoint address that OpenPipeImpl has just stored, as well as the
    // buffers from AllocatePool.
    status = CreateTransfers();
    if (status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kOpenAndStartName, "AllocateAndCreateItems failed, st={}", StatusText(status));
    }
  } else {
    trace(globalTrace(), kTraceError, kOpenAndStartName, "OpenPipeImpl failed, st={}", StatusText(status));
  }
  if (status == TLSTATUS_SUCCESS && thread_.joinable()) {
    status = TLSTATUS_ALREADY_DONE;
    trace(globalTrace(), kTraceError, kOpenAndStartName, "CreateThread failed, st={}", StatusText(status));
  }
  if (status == TLSTATUS_SUCCESS) {
    {
      std::lock_guard object(objectLock_);
      // Set before the thread exists: a worker that fails at once reports through these members,
      // and setting them afterwards would wipe out its result. Only the flag for the pipe's own
      // direction becomes true.
      reading_ = directionIn_;
      readerFailure_ = TLSTATUS_SUCCESS;
      writing_ = !directionIn_;
      writerFailure_ = TLSTATUS_SUCCESS;
      unwritten_ = 0;
    }
    stopRequested_ = false;
    // Also ahead of the thread, so that it cannot overwrite the running state the worker sets.
    threadState_ = kThreadStarting;
    try {
      thread_ = std::thread(directionIn_ ? &BulkPipe::ThreadRoutineIn : &BulkPipe::ThreadRoutineOut, this);
    } catch (const std::system_error&) {
      status = TLSTATUS_NO_RESOURCES;
      threadState_ = kThreadNone;
      std::lock_guard object(objectLock_);
      reading_ = false;
      writing_ = false;
      trace(globalTrace(), kTraceError, kOpenAndStartName, "CreateThread failed, st={}", StatusText(status));
    }
  }
  if (status != TLSTATUS_SUCCESS) {
    // `started_` is still false, so the StopThread inside ClosePipe returns at once and only the
    // opening and the pool are undone.
    ClosePipe();
    return status;
  }
  started_ = true;
  trace(globalTrace(), kTraceInfo, kOpenAndStartName, "Pipe opened and started");
  return TLSTATUS_SUCCESS;
}

// Stops in a fixed order: request the stop, bar new submissions, abort, join, then collect what is
// left. Does nothing on a pipe that was not started, so ClosePipe and the destructor can call it
// freely.
void BulkPipe::StopThread() {
  if (!started_) {
    return;
  }
  {
    // The flag changes under the pool lock so that a thread which has just found it false is
    // already waiting when the notification comes.
    std::lock_guard pool(poolLock_);
    stopRequested_ = true;
  }
  poolChanged_.notify_all();
  {
    std::lock_guard pipe(pipeLock_);
    // Cleared before the abort, so that the worker cannot start another transfer after it and then
    // wait on that one. Only the pipe lock is taken, because a write recovery holds the object
    // lock while it aborts and resets.
    enabled_ = false;
  }
  // Ends the worker's wait on its oldest read.
  usbkit::Status status = interface_->abortPipe(endpoint_.address);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kStopThreadName, "DisableAndAbortPipe failed, st={}", StatusText(status));
  }
  if (thread_.joinable()) {
    thread_.join();
  }
  threadState_ = kThreadEnded;
  // Reads a recovery resubmitted while the first abort ran.
  status = interface_->abortPipe(endpoint_.address);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceFatal, kStopThreadName, "AbortPendingTransfersAndWait failed, st={}",
          StatusText(status));
  }
  // After the join no other thread takes from the pending list, so the buffers the worker left
  // there can go back to the pool.
  ReleasePending();
  started_ = false;
  trace(globalTrace(), kTraceInfo, kStopThreadName, "Pipe stopped");
  if (directionIn_) {
    std::lock_guard object(objectLock_);
    // Transfers received but not yet taken are dropped; a reader waiting in TakeReceived wakes and
    // gets TLSTATUS_NOT_ENABLED, or the worker's failure if there was one.
    ReleaseQueued();
    reading_ = false;
    queueChanged_.notify_all();
  } else {
    // Writes still queued are not written: whoever waits for them hears so.
    std::lock_guard object(objectLock_);
    writing_ = false;
    writesChanged_.notify_all();
  }
}

void BulkPipe::ClosePipe() {
  // The worker reads into the pool: it stops before the pool goes.
  StopThread();
  {
    std::lock_guard object(objectLock_);
    // Queued buffers go back first, so that FreePool takes only those lent to readers for missing
    // ones.
    ReleaseQueued();
    interface_ = nullptr;
    opened_ = false;
    std::lock_guard pipe(pipeLock_);
    enabled_ = false;
  }
  FreePool();
}

// Holds the object lock throughout, so synchronous writes go out one at a time and the pipe cannot
// be closed under a transfer. A failure is remembered in `errorSeen_`, and the next write resets
// the pipe before it sends anything.
TLSTATUS BulkPipe::WriteBulkDataSync(std::span<const uint8_t> data) {
  std::lock_guard object(objectLock_);
  if (!opened_) {
    trace(globalTrace(), kTraceError, kWriteName, "pipe not opened");
    return TLSTATUS_NOT_OPENED;
  }
  const uint32_t maximum = MaxTransferSize();
  if (data.size() > maximum) {
    trace(globalTrace(), kTraceError, kWriteName, "dataLength={} is invalid", data.size());
    return TLSTATUS_INVALID_LENGTH;
  }
  if (errorSeen_) {
    const usbkit::Status status = interface_->resetPipe(endpoint_.address);
    if (status != usbkit::kOk) {
      trace(globalTrace(), kTraceError, kWriteName, "ResetPipe failed, st={}", StatusText(status));
      return status;
    }
    errorSeen_ = false;
  }
  const uint32_t length = static_cast<uint32_t>(data.size());
  uint32_t transferred = 0;
  // The kit takes one buffer for both directions; on an OUT endpoint it
  // only reads it.
  uint8_t* bytes = const_cast<uint8_t*>(data.data());
  usbkit::Status status = interface_->syncTransfer(endpoint_.address, bytes, length, kSyncTimeoutMs, &transferred);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kWriteName, "SyncTransfer(), {} bytes, {} ms, failed, st={}", length,
          kSyncTimeoutMs, StatusText(status));
    errorSeen_ = true;
    return status;
  }
  // A transfer of whole packets ends only with a short packet, unless it has
  // the largest size the device takes.
  if (length > 0 && length < maximum && length % endpoint_.maxPacketSize == 0) {
    uint8_t none = 0;
    status = interface_->syncTransfer(endpoint_.address, &none, 0, kSyncTimeoutMs, &transferred);
    if (status != usbkit::kOk) {
      trace(globalTrace(), kTraceError, kWriteName, "SyncTransfer(ZLP), {} bytes, {} ms, failed, st={}", 0,
            kSyncTimeoutMs, StatusText(status));
      errorSeen_ = true;
      return status;
    }
  }
  return TLSTATUS_SUCCESS;
}

// Works in three steps: check under the object lock, wait for buffers without it, then check again
// and submit. The wait must not hold that lock, because the worker needs it to finish a write and
// free a buffer.
TLSTATUS BulkPipe::WriteBulkDataAsync(std::span<const uint8_t> data) {
  uint32_t count = 1;
  {
    std::lock_guard object(objectLock_);
    if (directionIn_ || !writing_) {
      return writerFailure_ != TLSTATUS_SUCCESS ? writerFailure_ : TLSTATUS_NOT_ENABLED;
    }
    const uint32_t maximum = MaxTransferSize();
    if (data.size() > maximum) {
      trace(globalTrace(), kTraceError, kWriteAsyncName, "dataLength={} is invalid", data.size());
      return TLSTATUS_INVALID_LENGTH;
    }
    if (!data.empty() && data.size() < maximum && data.size() % endpoint_.maxPacketSize == 0) {
      // For example 1024 bytes on 512-byte packets: one buffer for the data, one for the
      // zero-length packet.
      count = 2;
    }
  }
  // The data and its zero-length packet go out together, so that no other
  // write comes between them.
  if (count > bufferCount_) {
    // Refused here because the wait for two free buffers would not end in a pool of one.
    trace(globalTrace(), kTraceError, kWriteAsyncName, "{} buffers needed, the pool has {}", count, bufferCount_);
    return TLSTATUS_NO_RESOURCES;
  }
  // An empty result means that the pipe stopped or its worker gave up during the wait.
  std::vector<PoolBuffer*> buffers = TakeFreeBuffers(count);
  if (buffers.empty()) {
    std::lock_guard object(objectLock_);
    return writerFailure_ != TLSTATUS_SUCCESS ? writerFailure_ : TLSTATUS_NOT_ENABLED;
  }
  std::copy(data.begin(), data.end(), buffers[0]->data.begin());
  buffers[0]->length = static_cast<uint32_t>(data.size());
  if (count == 2) {
    buffers[1]->length = 0;
  }
  TLSTATUS status = TLSTATUS_SUCCESS;
  {
    // Under the object lock: a recovery resubmitting held-up writes keeps
    // them ahead of this one.
    std::lock_guard object(objectLock_);
    std::lock_guard pipe(pipeLock_);
    // The pipe may have stopped or failed since the buffers were taken; they then go back to the
    // pool unsent.
    if (!writing_ || !enabled_) {
      status = writerFailure_ != TLSTATUS_SUCCESS ? writerFailure_ : TLSTATUS_NOT_ENABLED;
    } else {
      for (PoolBuffer* buffer : buffers) {
        SubmitWrite(buffer);
      }
      // Counted after submission, but still under both locks. The worker needs them to take a
      // write off the list, so it cannot subtract before this addition.
      unwritten_ += count;
    }
  }
  if (status != TLSTATUS_SUCCESS) {
    for (PoolBuffer* buffer : buffers) {
      ReturnToPool(buffer);
    }
    return status;
  }
  // The worker waits on the pool's condition for `unwritten_` to rise, and that count does not
  // change under the pool lock.
  WakeWorker();
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkPipe::WaitForPendingWrites(int64_t deadlineMs) {
  std::unique_lock object(objectLock_);
  sdkClock().WaitUntil(object, writesChanged_, deadlineMs, [this] { return unwritten_ == 0 || !writing_; });
  // Tested first, so that writes which all went out count as success even if the deadline passed
  // or the pipe stopped meanwhile. Writes abandoned by a stop or failure stay counted until the
  // next start, which is how the caller learns of them.
  if (unwritten_ == 0) {
    return TLSTATUS_SUCCESS;
  }
  if (writerFailure_ != TLSTATUS_SUCCESS) {
    return writerFailure_;
  }
  return writing_ ? TLSTATUS_TIMEOUT : TLSTATUS_NOT_ENABLED;
}

TLSTATUS BulkPipe::WriterFailure() {
  std::lock_guard object(objectLock_);
  return writerFailure_;
}

void BulkPipe::DiscardReceived() {
  std::lock_guard object(objectLock_);
  ReleaseQueued();
}

TLSTATUS BulkPipe::ReaderFailure() {
  std::lock_guard object(objectLock_);
  return readerFailure_;
}

TLSTATUS BulkPipe::TakeReceived(int64_t deadlineMs, ReceivedTransfer& transfer) {
  std::unique_lock object(objectLock_);
  sdkClock().WaitUntil(object, queueChanged_, deadlineMs, [this] { return !received_.empty() || !reading_; });
  // The queue comes before the failure: what arrived before the worker gave up is still handed
  // out, oldest first.
  if (PoolBuffer* buffer = received_.pop()) {
    // Whatever the caller's object still held goes back to its pool, so one object can be reused
    // in a loop.
    transfer.Release();
    transfer.pipe_ = this;
    transfer.buffer_ = buffer;
    return TLSTATUS_SUCCESS;
  }
  if (readerFailure_ != TLSTATUS_SUCCESS) {
    return readerFailure_;
  }
  return reading_ ? TLSTATUS_TIMEOUT : TLSTATUS_NOT_ENABLED;
}

TLSTATUS BulkPipe::AllocatePool(uint32_t count, uint32_t size) {
  if (count == 0 || size == 0) {
    return TLSTATUS_INVALID_PARAMETER;
  }
  try {
    buffers_.clear();
    buffers_.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
      auto buffer = std::make_unique<PoolBuffer>();
      buffer->data.resize(size);
      buffers_.push_back(std::move(buffer));
    }
    std::lock_guard pool(poolLock_);
    free_.clear();
    // Room for the whole pool is made now, so returning a buffer later does not have to grow the
    // list.
    free_.reserve(count);
    for (const std::unique_ptr<PoolBuffer>& buffer : buffers_) {
      free_.push_back(buffer.get());
    }
  } catch (const std::bad_alloc&) {
    return TLSTATUS_NO_MEMORY;
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkPipe::CreateTransfers() {
  for (const std::unique_ptr<PoolBuffer>& buffer : buffers_) {
    const usbkit::Status status = interface_->createTransfer(endpoint_.address, &buffer->transfer);
    if (status != usbkit::kOk) {
      // FreePool releases each transfer that is not null, so the failed one must be null; those
      // created before it are released there.
      buffer->transfer = nullptr;
      return status;
    }
  }
  return TLSTATUS_SUCCESS;
}

void BulkPipe::FreePool() {
  for (const std::unique_ptr<PoolBuffer>& buffer : buffers_) {
    if (buffer->transfer != nullptr) {
      buffer->transfer->release();
      buffer->transfer = nullptr;
    }
  }
  std::lock_guard pool(poolLock_);
  // The worker has stopped and every queued buffer is back: the ones still
  // missing are with readers, whose bytes must stay valid until they let go.
  for (std::unique_ptr<PoolBuffer>& buffer : buffers_) {
    if (std::find(free_.begin(), free_.end(), buffer.get()) == free_.end()) {
      buffer->retired = true;
      retired_.push_back(std::move(buffer));
    }
  }
  free_.clear();
  buffers_.clear();
}

void BulkPipe::ReturnToPool(PoolBuffer* buffer) {
  {
    std::lock_guard pool(poolLock_);
    // A buffer that outlived its pool is destroyed here instead, and nobody is woken since no pool
    // gained a buffer.
    if (buffer->retired) {
      // Its pool is gone: it never joins a later one.
      std::erase_if(retired_, [buffer](const std::unique_ptr<PoolBuffer>& held) { return held.get() == buffer; });
      return;
    }
    free_.push_back(buffer);
  }
  // Everyone is woken because the worker and several writers may share this condition with
  // different needs; waking just one could pick a thread that cannot go on.
  poolChanged_.notify_all();
}

BulkPipe::PoolBuffer* BulkPipe::TakeFreeBuffer() {
  std::lock_guard pool(poolLock_);
  if (free_.empty()) {
    return nullptr;
  }
  PoolBuffer* buffer = free_.back();
  free_.pop_back();
  return buffer;
}

// Takes back every pending buffer without looking at its result. The callers abort the endpoint
// first.
void BulkPipe::ReleasePending() {
  std::lock_guard pipe(pipeLock_);
  while (PoolBuffer* buffer = pending_.pop()) {
    ReturnToPool(buffer);
  }
}

// The caller holds the object lock, which guards the received queue.
void BulkPipe::ReleaseQueued() {
  while (PoolBuffer* buffer = received_.pop()) {
    ReturnToPool(buffer);
  }
}

// Leaves the queue alone, so readers can still take what arrived before the failure.
void BulkPipe::EndReading(TLSTATUS failure) {
  std::lock_guard object(objectLock_);
  readerFailure_ = failure;
  reading_ = false;
  queueChanged_.notify_all();
}

// Starts a read on each free buffer. The list order is the order of submission, which lets the
// worker wait on the head alone and keep the data in sequence.
void BulkPipe::SubmitFreeBuffers() {
  while (PoolBuffer* buffer = TakeFreeBuffer()) {
    std::lock_guard pipe(pipeLock_);
    // A stop has begun: the buffer goes back instead of becoming a read that the abort might miss.
    if (!enabled_) {
      ReturnToPool(buffer);
      return;
    }
    buffer->length = 0;
    buffer->submitStatus = usbkit::kOk;
    pending_.push(buffer);
    const usbkit::Status status =
        buffer->transfer->submit(buffer->data.data(), static_cast<uint32_t>(buffer->data.size()), 0);
    if (status != usbkit::kOk) {
      trace(globalTrace(), kTraceError, kThreadRoutineInName, "ReadPipe failed, st={}", StatusText(status));
      // The buffer stays in the list, so the worker meets the refusal in its turn, after the reads
      // started earlier.
      buffer->submitStatus = status;
    }
  }
}

bool BulkPipe::WaitForFreeBufferOrStop() {
  std::unique_lock pool(poolLock_);
  poolChanged_.wait(pool, [this] { return stopRequested_ || !free_.empty(); });
  return !stopRequested_;
}

bool BulkPipe::PauseBeforeRecovery(uint32_t recovery) {
  // Doubles each time: recoveries 1 to 5 pause 10, 20, 40, 80 and 160 ms. `recovery` starts at 1.
  const int64_t pause = kFirstRecoveryPauseMs << (recovery - 1);
  SdkClock& clock = sdkClock();
  std::unique_lock pool(poolLock_);
  // Returned buffers also signal this condition, but only a stop request cuts the pause short.
  const bool stopped = clock.WaitUntil(pool, poolChanged_, sdkDeadlineAfter(clock.NowMs(), pause),
                                       [this] { return stopRequested_.load(); });
  return !stopped;
}

TLSTATUS BulkPipe::RecoverFromPipeErrorIn() {
  trace(globalTrace(), kTraceInfo, kRecoverInName, "abort and reset pipe");
  usbkit::Status status = interface_->abortPipe(endpoint_.address);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceFatal, kRecoverInName, "AbortPendingTransfersAndWait failed, st={}",
          StatusText(status));
    return status;
  }
  // The aborted reads become free buffers, which the worker's next round submits again on the
  // reset pipe.
  ReleasePending();
  status = interface_->resetPipe(endpoint_.address);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kRecoverInName, "ResetPipe failed, st={}", StatusText(status));
    return status;
  }
  return TLSTATUS_SUCCESS;
}

BulkPipe::PoolBuffer* BulkPipe::OldestPending() {
  std::lock_guard pipe(pipeLock_);
  return pending_.head;
}

usbkit::Status BulkPipe::WaitForTransfer(PoolBuffer& buffer) {
  // A refused transfer was not started, so it is not waited for.
  return buffer.submitStatus != usbkit::kOk ? buffer.submitStatus : buffer.transfer->wait();
}

bool BulkPipe::RecoverOrEnd(bool in, usbkit::Status status, uint32_t& failuresInARow) {
  const char* name = in ? kThreadRoutineInName : kThreadRoutineOutName;
  // A device that fails every transfer would otherwise keep the worker
  // aborting and resetting for ever while its callers wait out their time-outs.
  if (++failuresInARow > kMaxRecoveries) {
    trace(globalTrace(), kTraceError, name, "{} failed transfers in a row, giving up, st={}", failuresInARow,
          StatusText(status));
    in ? EndReading(status) : EndWriting(status);
    return false;
  }
  if (!PauseBeforeRecovery(failuresInARow)) {
    // No failure is recorded for a stop: StopThread itself ends reading or writing once the worker
    // has gone.
    return false;
  }
  const TLSTATUS recovered = in ? RecoverFromPipeErrorIn() : RecoverFromPipeErrorOut();
  if (recovered != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, name, "RecoverFromPipeError failed, st={}", StatusText(recovered));
    in ? EndReading(recovered) : EndWriting(recovered);
    return false;
  }
  return true;
}

// Each round submits all free buffers, waits for the oldest read and queues its data, or recovers
// after a failure.
void BulkPipe::ThreadRoutineIn() {
  threadState_ = kThreadRunning;
  uint32_t failuresInARow = 0;
  while (!stopRequested_) {
    SubmitFreeBuffers();
    PoolBuffer* const oldest = OldestPending();
    if (oldest == nullptr) {
      // Every buffer is queued or with a reader: wait for one to come back.
      if (!WaitForFreeBufferOrStop()) {
        break;
      }
      continue;
    }
    const usbkit::Status status = WaitForTransfer(*oldest);
    if (stopRequested_) {
      // The buffer is left in the pending list, where StopThread collects it after the join.
      break;
    }
    {
      std::lock_guard pipe(pipeLock_);
      // Taken off before it is queued or returned, since both lists use the same link. The head is
      // still `oldest`: while the worker runs, only its own thread pops this list.
      pending_.pop();
    }
    if (status == usbkit::kOk) {
      failuresInARow = 0;
      oldest->length = oldest->transfer->transferredLength();
      {
        std::lock_guard object(objectLock_);
        received_.push(oldest);
      }
      // Outside the lock, so the woken reader does not block on it at once.
      queueChanged_.notify_all();
      continue;
    }
    trace(globalTrace(), kTraceError, kThreadRoutineInName, "Transfer failed with st={}", StatusText(status));
    // Returned before recovery, so the failed read is submitted again with the others.
    ReturnToPool(oldest);
    if (stopRequested_) {
      break;
    }
    if (!RecoverOrEnd(/*in=*/true, status, failuresInARow)) {
      break;
    }
  }
  threadState_ = kThreadEnded;
}

// Takes all the buffers at once or none. Two writers that need two each therefore cannot hold one
// apiece and block each other.
std::vector<BulkPipe::PoolBuffer*> BulkPipe::TakeFreeBuffers(uint32_t count) {
  std::vector<PoolBuffer*> taken;
  std::unique_lock pool(poolLock_);
  // `writing_` is watched too, so that writers do not wait for buffers a worker that gave up will
  // no longer return.
  poolChanged_.wait(pool, [&] { return stopRequested_ || !writing_ || free_.size() >= count; });
  if (stopRequested_ || !writing_) {
    return taken;
  }
  for (uint32_t index = 0; index < count; ++index) {
    taken.push_back(free_.back());
    free_.pop_back();
  }
  return taken;
}

void BulkPipe::WakeWorker() {
  {
    // Taking and dropping the lock is enough: a thread that tested its condition before the change
    // is by then waiting and gets the notification. Without it that wake-up could be lost.
    std::lock_guard pool(poolLock_);
  }
  poolChanged_.notify_all();
}

// Pipe lock held.
void BulkPipe::SubmitWrite(PoolBuffer* buffer) {
  // Clears a refusal from an earlier attempt, since a recovery submits the same buffer again.
  buffer->submitStatus = usbkit::kOk;
  pending_.push(buffer);
  const usbkit::Status status = buffer->transfer->submit(buffer->data.data(), buffer->length, 0);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kThreadRoutineOutName, "WritePipe failed, st={}", StatusText(status));
    buffer->submitStatus = status;
  }
}

bool BulkPipe::WaitForWriteOrStop() {
  std::unique_lock pool(poolLock_);
  poolChanged_.wait(pool, [this] { return stopRequested_ || unwritten_ > 0; });
  return !stopRequested_;
}

void BulkPipe::EndWriting(TLSTATUS failure) {
  {
    std::lock_guard object(objectLock_);
    writerFailure_ = failure;
    writing_ = false;
  }
  writesChanged_.notify_all();
  // Writers waiting for a buffer give up too.
  WakeWorker();
}

// Puts the held-up writes back in their old order. The object lock is held to the end, so a new
// asynchronous write cannot slip in ahead of them; the caller must not hold it.
TLSTATUS BulkPipe::RecoverFromPipeErrorOut() {
  std::lock_guard object(objectLock_);
  trace(globalTrace(), kTraceInfo, kRecoverOutName, "abort and reset pipe");
  usbkit::Status status = interface_->abortPipe(endpoint_.address);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceFatal, kRecoverOutName, "AbortPendingTransfersAndWait failed, st={}",
          StatusText(status));
    return status;
  }
  // The failed write, then those the abort caught before they finished, in
  // the order they were queued; a write that finished first is on the device.
  BufferFifo collected;
  {
    std::lock_guard pipe(pipeLock_);
    // Marks the first buffer, the write that failed, which is always collected. With A failed, B
    // finished and C aborted, A and C are sent again and B is returned.
    bool failed = true;
    while (PoolBuffer* buffer = pending_.pop()) {
      if (!failed && buffer->submitStatus == usbkit::kOk && buffer->transfer->completionStatus() == usbkit::kOk) {
        // No waiter needs waking here, because the failed write keeps the count above 0.
        --unwritten_;
        ReturnToPool(buffer);
      } else {
        collected.push(buffer);
      }
      failed = false;
    }
  }
  status = interface_->resetPipe(endpoint_.address);
  // The pipe lock was free during the reset, so StopThread may have cleared `enabled_` meanwhile;
  // that is checked again before anything is submitted.
  std::lock_guard pipe(pipeLock_);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kRecoverOutName, "ResetPipe failed, st={}", StatusText(status));
  } else if (!enabled_) {
    status = TLSTATUS_NOT_ENABLED;
  }
  if (status != usbkit::kOk) {
    while (PoolBuffer* buffer = collected.pop()) {
      // `unwritten_` is not lowered for these, so WaitForPendingWrites reports the failure rather
      // than success.
      ReturnToPool(buffer);
    }
    return status;
  }
  while (PoolBuffer* buffer = collected.pop()) {
    SubmitWrite(buffer);
  }
  return TLSTATUS_SUCCESS;
}

// Waits for the oldest write and retires it, or recovers. Unlike a failed read, a failed write
// stays at the head of the pending list, because its data must be sent again and first.
void BulkPipe::ThreadRoutineOut() {
  threadState_ = kThreadRunning;
  uint32_t failuresInARow = 0;
  while (!stopRequested_) {
    PoolBuffer* const oldest = OldestPending();
    if (oldest == nullptr) {
      if (!WaitForWriteOrStop()) {
        break;
      }
      continue;
    }
    const usbkit::Status status = WaitForTransfer(*oldest);
    if (stopRequested_) {
      break;
    }
    if (status == usbkit::kOk) {
      failuresInARow = 0;
      {
        std::lock_guard object(objectLock_);
        std::lock_guard pipe(pipeLock_);
        pending_.pop();
        // List and count change together under both locks, so a recovery or a new write does not
        // see one without the other.
        --unwritten_;
      }
      writesChanged_.notify_all();
      // Only now may the buffer be reused: it is off the list, and a writer waiting in
      // TakeFreeBuffers can fill it.
      ReturnToPool(oldest);
      continue;
    }
    trace(globalTrace(), kTraceError, kThreadRoutineOutName, "Transfer failed with st={}", StatusText(status));
    if (!RecoverOrEnd(/*in=*/false, status, failuresInARow)) {
      break;
    }
  }
  threadState_ = kThreadEnded;
}

}  // namespace korsdk
