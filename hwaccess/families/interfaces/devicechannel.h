#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostinterfaces/resultcodes.h"

// Takes the frames a device channel reads.
class FrameReceiver {
public:
  virtual void onFrame(const uint8_t* bytes, size_t length) = 0;

protected:
  ~FrameReceiver() = default;
};

// A byte channel to one device: the HID reports of an open HID device. Writes
// may come from any thread; the channel serialises them with its reads.
class DeviceChannel {
public:
  // What SendFrames answers, having read and written nothing, while another
  // thread's exchange holds the device.
  static constexpr int32_t kBusy = Gearbay::Host::kResultBusy;
  // Reports read before a send at most: a device that never stops sending
  // cannot keep the caller reading, and its answers cannot be told apart.
  static constexpr size_t kMaxPendingReports = 4096;

  virtual void SetReceiver(FrameReceiver* receiver) = 0;
  virtual void ClearReceiver() = 0;
  // 0, or kResultDeviceIoFailed when the device took less than all of it.
  virtual int32_t Write(const uint8_t* data, size_t length) = 0;
  // Writes, then reads one reply of at most replyCapacity bytes into
  // replyBuffer within the channel's own wait. 0 with received set to the
  // reply's length, or kResultDeviceIoFailed: the write failed, the read
  // failed, or no reply came within the wait.
  virtual int32_t WriteRead(uint8_t* replyBuffer, size_t replyCapacity, const uint8_t* data, size_t length,
                            size_t* received) = 0;
  // The reports the device sent that nobody has read yet, at most
  // maxReports, without waiting for more.
  virtual std::vector<std::vector<uint8_t>> ReadPending(size_t) { return {}; }
  // Writes the frames of one request. With earlier, first reads into it every
  // report that waits unread, so nothing the device sent before the request
  // can pass for its answer. A channel whose device another thread's exchange
  // holds may answer kBusy at once, having done nothing, rather than wait for
  // the exchange: the caller is the host's main thread. Else 0, or
  // kResultDeviceIoFailed when a write failed or the device would not stop
  // sending.
  virtual int32_t SendFrames(const std::vector<std::vector<uint8_t>>& frames,
                             std::vector<std::vector<uint8_t>>* earlier) {
    if (earlier != nullptr) {
      *earlier = ReadPending(kMaxPendingReports);
      if (earlier->size() >= kMaxPendingReports) return Gearbay::Host::kResultDeviceIoFailed;
    }
    for (const std::vector<uint8_t>& frame : frames)
      if (const int32_t written = Write(frame.data(), frame.size()); written != 0) return written;
    return 0;
  }

protected:
  ~DeviceChannel() = default;
};
