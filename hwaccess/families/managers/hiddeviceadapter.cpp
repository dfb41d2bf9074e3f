#include "families/managers/hiddeviceadapter.h"

#include "families/models/devicemodelrecord.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;
using namespace DevWatch;

namespace {

CoreName64 readText(UsbHidDeviceInterface* device, void (UsbHidDeviceInterface::*read)(HidTextBuffer*)) {
  char text[64] = {};
  HidTextBuffer buffer{text, int32_t(sizeof(text))};
  (device->*read)(&buffer);
  text[sizeof(text) - 1] = 0;
  return CoreName64(text);
}

}  // namespace

int32_t HidDeviceAdapter::readInfo(DeviceInfoRecord* record) {
  CoreScopedLock guard(&entry_->lock);
  UsbHidDeviceInterface* device = entry_->device;
  if (device == nullptr) return kResultDeviceIoFailed;
  record->typeId = DeviceModelRecord::typeIdOf(uint16_t(device->getVendorId()), uint16_t(device->getProductId()));
  record->installedVersion = 0;
  record->serial = readText(device, &UsbHidDeviceInterface::getSerialNumber);
  record->deviceId = record->serial.empty() ? entry_->fallbackId : record->serial;
  record->productName = readText(device, &UsbHidDeviceInterface::getProduct);
  record->flags = DeviceInfoRecord::kLocalDeviceFlags;
  record->keepOpenDuringUpdate = 0;
  return kResultSuccess;
}

int32_t HidDeviceAdapter::open(AdapterEventSink* sink) {
  sink_ = sink;
  return kResultSuccess;
}

void HidDeviceAdapter::close() {
  if (isOpen_) markClosed();
  sink_ = nullptr;
}

void HidDeviceAdapter::collectEvents(bool gather) {
  if (gather) return;
  uint32_t events = 0;
  {
    CoreScopedLock guard(&eventLock_);
    events = pendingEvents_;
    pendingEvents_ = 0;
  }
  if (events != 0 && sink_ != nullptr) sink_->onAdapterEvent(events);
}

int32_t HidDeviceAdapter::readAudioSettings(AudioSettingsRequest*) { return kResultUnsupported; }
int32_t HidDeviceAdapter::applyAudioSettings(const AudioSettingsRequest*) { return kResultUnsupported; }
int32_t HidDeviceAdapter::matchChannel(const char*, int32_t*) { return kResultUnsupported; }

void HidDeviceAdapter::markOpen() {
  isOpen_ = true;
  if (sink_ != nullptr) sink_->onAdapterEvent(AdapterEventSink::kOpened);
}

void HidDeviceAdapter::markClosed() {
  isOpen_ = false;
  if (sink_ != nullptr) sink_->onAdapterEvent(AdapterEventSink::kClosed);
}

void HidDeviceAdapter::drain() {
  uint8_t report[HostUsbDeviceSource::kReportSize];
  // Bounded as every look at what waits: a device that never stops sending
  // must not keep the main thread here.
  for (size_t discarded = 0; discarded < kMaxPendingReports; ++discarded) {
    CoreScopedLock guard(&entry_->lock);
    if (entry_->device == nullptr || entry_->device->read(report, int32_t(sizeof(report)), 0) <= 0) return;
  }
}

void HidDeviceAdapter::SetReceiver(FrameReceiver* receiver) {
  drain();
  CoreScopedLock guard(&entry_->lock);
  // An entry whose device is gone takes no receiver: nothing could reach it.
  entry_->receiver = entry_->device != nullptr ? receiver : nullptr;
}

int32_t HidDeviceAdapter::writeLocked(const uint8_t* data, size_t length) {
  if (entry_->device == nullptr) return kResultDeviceIoFailed;
  int32_t written = entry_->device->write(data, int32_t(length));
  return written < int32_t(length) ? kResultDeviceIoFailed : kResultSuccess;
}

int32_t HidDeviceAdapter::Write(const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0 || length > size_t(INT32_MAX)) return kResultDeviceIoFailed;
  CoreScopedLock guard(&entry_->lock);
  return writeLocked(data, length);
}

int32_t HidDeviceAdapter::WriteRead(uint8_t* replyBuffer, size_t replyCapacity, const uint8_t* data, size_t length,
                                    size_t* received) {
  if (received != nullptr) *received = 0;
  if (data == nullptr || length == 0 || length > size_t(INT32_MAX) || replyBuffer == nullptr) {
    return kResultDeviceIoFailed;
  }
  // The write and its reply's read share one hold of the device: the main
  // thread's poll reads the same device and would otherwise take the reply.
  // The poll passes over a device held so, rather than wait for it.
  CoreScopedLock guard(&entry_->lock);
  if (int32_t result = writeLocked(data, length); result != kResultSuccess) return result;
  int32_t capacity = replyCapacity > size_t(INT32_MAX) ? INT32_MAX : int32_t(replyCapacity);
  int32_t count = entry_->device->read(replyBuffer, capacity, kReplyTimeoutMs);
  // Nothing within the wait is no reply: never an empty success.
  if (count <= 0) return kResultDeviceIoFailed;
  if (received != nullptr) *received = size_t(count);
  return kResultSuccess;
}

std::vector<std::vector<uint8_t>> HidDeviceAdapter::readPendingLocked(size_t maxReports) {
  std::vector<std::vector<uint8_t>> reports;
  while (reports.size() < maxReports && entry_->device != nullptr) {
    uint8_t report[HostUsbDeviceSource::kReportSize];
    const int32_t count = entry_->device->read(report, int32_t(sizeof(report)), 0);
    if (count <= 0) break;
    reports.emplace_back(report, report + count);
  }
  return reports;
}

std::vector<std::vector<uint8_t>> HidDeviceAdapter::ReadPending(size_t maxReports) {
  CoreScopedLock guard(&entry_->lock);
  return readPendingLocked(maxReports);
}

int32_t HidDeviceAdapter::SendFrames(const std::vector<std::vector<uint8_t>>& frames,
                                     std::vector<std::vector<uint8_t>>* earlier) {
  if (!entry_->lock.tryEnter()) return kBusy;
  int32_t result = kResultSuccess;
  // What waits unread and the request's frames in one hold: a report read
  // after it is the device's answer to something sent no earlier.
  if (earlier != nullptr) {
    *earlier = readPendingLocked(kMaxPendingReports);
    if (earlier->size() >= kMaxPendingReports) result = kResultDeviceIoFailed;
  }
  for (size_t i = 0; result == kResultSuccess && i < frames.size(); ++i) {
    if (frames[i].empty() || frames[i].size() > size_t(INT32_MAX)) result = kResultDeviceIoFailed;
    else result = writeLocked(frames[i].data(), frames[i].size());
  }
  entry_->lock.leave();
  return result;
}
