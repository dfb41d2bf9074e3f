#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
  virtual void SetReceiver(FrameReceiver* receiver) = 0;
  virtual void ClearReceiver() = 0;
  // 0, or 107 when the device took less than all of it.
  virtual int32_t Write(const uint8_t* data, size_t length) = 0;
  // Writes, then reads one reply of at most replyCapacity bytes into
  // replyBuffer within the channel's own wait. 0 (received set, 0 when nothing
  // came) or 107.
  virtual int32_t WriteRead(uint8_t* replyBuffer, size_t replyCapacity, const uint8_t* data, size_t length,
                            size_t* received) = 0;
  // The reports the device sent that nobody has read yet, at most
  // maxReports, without waiting for more.
  virtual std::vector<std::vector<uint8_t>> ReadPending(size_t) { return {}; }

protected:
  ~DeviceChannel() = default;
};
