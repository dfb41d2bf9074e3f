// The notices of one open device: what its audio function reports on the
// interrupt endpoint of its audio-control interface (a control's value or
// range changed on one of its entities) and the changes made through this
// library, queued for TUSBAUDIO_ReadDeviceNotification and signalled to the
// registered callback.
#pragma once

#include <usbaudio/tusbaudioapi.h>
#include <usbkit/usbkit.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "audioclassdescriptors.h"

namespace usbaudio {

class DeviceNotices {
 public:
  // Queued notices beyond this push the oldest out.
  static constexpr size_t kMostQueued = 256;

  explicit DeviceNotices(std::shared_ptr<usbkit::UsbDeviceInterface> device);
  ~DeviceNotices();
  DeviceNotices(const DeviceNotices&) = delete;
  DeviceNotices& operator=(const DeviceNotices&) = delete;

  // Categories 0 stop the notices and forget what was queued; no callback
  // runs once it returns, but for the one it is called from. Otherwise the callback (may be null) is called
  // each time a notice is queued, on a thread of this library or on the
  // thread whose change raised it; it must not register again. The
  // interrupt endpoint is read when the function has one whose interface no
  // driver of the system holds.
  TUsbAudioStatus registerFor(const AudioFunction& function, uint32_t categories, TUsbAudioNotifyCallback callback,
                              void* context);
  // The oldest notice: its kind and the message it stands for.
  // NO_MORE_ITEMS when none is queued; BUFFER_TOO_SMALL (the notice stays)
  // when data cannot take the message.
  TUsbAudioStatus read(uint32_t* kind, void* data, uint32_t capacity, uint32_t* bytesReturned);
  // A change made through this library, reported as the device would.
  void raise(const AudioFunction& function, const InterruptMessage& message);
  // Ends the reading; registration and queue stay until registerFor(0).
  void stop();
  // Keeps `owner` (which holds these notices) until the reading thread
  // that runs this call has left its loop, when the call comes from one of
  // its callbacks; otherwise lets it go at once.
  static void keepWhileReading(std::shared_ptr<void> owner);

  bool isReading() const { return reader_.joinable(); }

 private:
  struct Notice {
    uint32_t kind = 0;
    std::array<uint8_t, InterruptMessage::kSize> message{};
  };

  void queue(const AudioFunction& function, const InterruptMessage& message);
  void readInterrupts(std::shared_ptr<AudioFunction> function, uint32_t packetSize);
  void readLoop(const AudioFunction& function, uint32_t packetSize);
  void startReading(const AudioFunction& function);
  void stopReading();
  void releaseInterface();

  std::shared_ptr<usbkit::UsbDeviceInterface> device_;
  // Registration and stop, one at a time.
  std::mutex registerLock_;

  std::mutex lock_;
  uint32_t categories_ = 0;
  std::deque<Notice> queued_;
  // Under lock_. Calls are counted rather than locked out, so that a
  // callback may end the notices itself: the end waits for the others.
  TUsbAudioNotifyCallback callback_ = nullptr;
  void* context_ = nullptr;
  int callsRunning_ = 0;
  std::condition_variable callsEnded_;

  // The reader: the claimed audio-control interface and its transfer.
  usbkit::UsbInterfaceInterface* interface_ = nullptr;
  usbkit::UsbTransferInterface* transfer_ = nullptr;
  uint8_t endpoint_ = 0;
  std::mutex submitLock_;
  std::atomic<bool> stopping_{false};
  // Set by the reader once it has left its loop.
  std::atomic<bool> readerDone_{false};
  // Stopped from the reader's own callback (under the registration lock).
  std::atomic<bool> stoppedByReader_{false};
  std::thread reader_;
};

}  // namespace usbaudio
