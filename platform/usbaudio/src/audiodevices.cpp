/*
 * Keeps two tables behind one lock: the identities found by the last scan and the devices opened
 * from them, keyed by handle. A scan fills the first, an index into it opens a device, and the
 * handle returned leads to that device until it is closed. Calls into the USB kit are made without
 * the lock, which covers only the table accesses. Devices are shared by pointer, so removing a
 * handle does not destroy a device that another call is still using.
 */
#include "audiodevices.h"

#include <array>
#include <cstring>

#include "audioclassdescriptors.h"

namespace usbaudio {

namespace {

// Every driver-API class of the kit's table stands for the audio-control
// interface; this one finds the audio-control interfaces of every device.
constexpr char kAudioControlFilter[] = "GUID={9B1B3230-0B98-4AAE-A97A-8A4CF8CC7DEE}\n";

// The driver serves the maker's devices only.
constexpr std::array<int32_t, 3> kMakerVendorIds = {0x194F, 0x1ED8, 0x1C67};

bool servedVendor(int32_t vendorId) {
  for (int32_t maker : kMakerVendorIds) {
    if (maker == vendorId) {
      return true;
    }
  }
  return false;
}

constexpr uint16_t kDefaultLanguage = 0x0409;

}  // namespace

uint16_t firstLanguage(usbkit::UsbDeviceInterface& device) {
  char16_t languages[8] = {};
  uint32_t items = 0;
  // String index 0 holds the language list rather than text, so each item read is a language code
  // and the first one is taken.
  if (device.getStringDescriptor(0, 0, languages, 8, &items) == usbkit::kOk && items > 0) {
    return static_cast<uint16_t>(languages[0]);
  }
  return kDefaultLanguage;
}

AudioDevices& AudioDevices::instance() {
  static AudioDevices devices;
  return devices;
}

// An index is good only until the next scan, which replaces the whole list. A failed scan empties
// it, so older indexes are then refused, while a filter that does not parse leaves the previous
// list in place.
TUsbAudioStatus AudioDevices::enumerate() {
  usbkit::UsbKitInterface* kit = UsbKitGet();
  usbkit::DeviceFilter filter;
  usbkit::Status status = kit->parseFilter(kAudioControlFilter, std::strlen(kAudioControlFilter), &filter);
  if (status != usbkit::kOk) {
    return status;
  }
  usbkit::UsbDeviceListInterface* list = nullptr;
  status = kit->enumerate(filter, &list);
  if (status != usbkit::kOk) {
    std::lock_guard guard(lock_);
    found_.clear();
    return status;
  }
  std::vector<usbkit::UsbInstanceId> found;
  for (uint32_t i = 0; i < list->count(); ++i) {
    usbkit::UsbInstanceId identity;
    if (list->instanceId(i, &identity) != usbkit::kOk || !servedVendor(identity.vendorId)) {
      continue;
    }
    // One entry per physical device, however many audio-control interfaces it has.
    bool known = false;
    for (const usbkit::UsbInstanceId& other : found) {
      // A null container id matches nothing, so devices without one are each listed: ids A, A,
      // null, null give three entries.
      known = known || (!identity.containerId.isNull() && other.containerId == identity.containerId);
    }
    if (!known) {
      found.push_back(identity);
    }
  }
  list->release();
  std::lock_guard guard(lock_);
  found_ = std::move(found);
  return TUSBAUDIO_STATUS_SUCCESS;
}

uint32_t AudioDevices::count() {
  std::lock_guard guard(lock_);
  return static_cast<uint32_t>(found_.size());
}

TUsbAudioStatus AudioDevices::open(uint32_t index, TUsbAudioHandle* handle) {
  if (handle == nullptr) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  usbkit::UsbInstanceId identity;
  {
    std::lock_guard guard(lock_);
    if (index >= found_.size()) {
      return TUSBAUDIO_STATUS_INVALID_INDEX;
    }
    // Copied under the lock, since a scan on another thread may replace the list while the device
    // is being opened.
    identity = found_[index];
  }
  usbkit::UsbDeviceInterface* device = nullptr;
  usbkit::Status status = UsbKitGet()->openDevice(identity.devicePath, &device);
  if (status != usbkit::kOk) {
    return status;
  }
  auto opened = std::make_shared<OpenDevice>();
  opened->identity = identity;
  opened->device = std::shared_ptr<usbkit::UsbDeviceInterface>(device, [](usbkit::UsbDeviceInterface* d) { d->release(); });
  std::lock_guard guard(lock_);
  *handle = ++lastHandle_;
  // The counter is raised before use, so the first handle is 1 and 0 never names an open device.
  open_[*handle] = std::move(opened);
  return TUSBAUDIO_STATUS_SUCCESS;
}

TUsbAudioStatus AudioDevices::close(TUsbAudioHandle handle) {
  std::shared_ptr<OpenDevice> closing;
  {
    std::lock_guard guard(lock_);
    auto found = open_.find(handle);
    if (found == open_.end()) {
      return TUSBAUDIO_STATUS_INVALID_HANDLE;
    }
    // Taken out of the table first, so new lookups fail before the notices are stopped, and that
    // happens outside the lock.
    closing = std::move(found->second);
    open_.erase(found);
  }
  // A call in flight may hold the device a little longer; its notices end now.
  if (DeviceNotices* notices = closing->existingNotices()) {
    notices->registerFor(AudioFunction{}, 0, nullptr, nullptr);
  }
  // Closed from a notice's callback, the reading thread still runs in it.
  DeviceNotices::keepWhileReading(std::move(closing));
  return TUSBAUDIO_STATUS_SUCCESS;
}

std::vector<std::shared_ptr<OpenDevice>> AudioDevices::openOnSameDevice(const OpenDevice& device) {
  std::vector<std::shared_ptr<OpenDevice>> same;
  std::lock_guard guard(lock_);
  for (const auto& [handle, open] : open_) {
    // Opening one device twice gives two entries with the same path, so the path is compared, not
    // the object. A handle closed meanwhile is no longer in the table and is left out.
    if (std::strncmp(open->identity.devicePath, device.identity.devicePath, sizeof device.identity.devicePath) == 0) {
      same.push_back(open);
    }
  }
  return same;
}

DeviceNotices* OpenDevice::existingNotices() {
  std::lock_guard guard(noticesLock);
  // The plain pointer lives only as long as the OpenDevice, so callers must hold their shared
  // pointer while using it.
  return notices.get();
}

DeviceNotices& OpenDevice::makeNotices() {
  std::lock_guard guard(noticesLock);
  if (!notices) {
    // Checked and made under one lock, so two threads asking at once get the same object.
    notices = std::make_unique<DeviceNotices>(device);
  }
  return *notices;
}

std::shared_ptr<OpenDevice> AudioDevices::find(TUsbAudioHandle handle) {
  std::lock_guard guard(lock_);
  auto found = open_.find(handle);
  // The shared pointer is copied while the lock is held, so a close on another thread cannot free
  // the device before the caller owns a share.
  return found == open_.end() ? nullptr : found->second;
}

}  // namespace usbaudio
