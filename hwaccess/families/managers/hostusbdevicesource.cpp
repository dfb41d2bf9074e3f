/*
 * Holds one shared entry for each HID device the manager reports, and lets adapters work on those
 * entries. After start registers the observer, arrivals and removals open or close a device,
 * change the list and then tell the listener. Each poll reads the listed devices and passes their
 * reports to the receiver set in the entry. The list has no lock of its own and relies on its
 * callers sharing one thread; an entry's device and receiver are guarded by the entry's lock.
 */
#include "families/managers/hostusbdevicesource.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "families/managers/hiddeviceadapter.h"
#include "families/models/modelids.h"
#include "hostinterfaces/devicefamilyhostinterface.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;
using namespace DevWatch;

namespace {

// A null serial reads as an empty one, so the two compare equal. The view borrows the id's text,
// so whoever keeps it must copy it.
std::string_view serialOf(const HidDeviceId* id) {
  return id->serialNumber != nullptr ? std::string_view(id->serialNumber) : std::string_view();
}

bool entryMatches(const HidDeviceEntry& entry, const HidDeviceId* id) {
  return entry.vendorId == id->vendorId && entry.productId == id->productId && serialOf(id) == entry.serial;
}

}  // namespace

HostUsbDeviceSource::HostUsbDeviceSource() {
  for (size_t i = 0; i < std::size(acceptedIds_); ++i)
    acceptedIds_[i] = {models::kVendorId, models::kMessageAmplifiers[i]};
}

HostUsbDeviceSource::~HostUsbDeviceSource() { stop(); }

int32_t HostUsbDeviceSource::start(DeviceFamilyListener* listener) {
  listener_ = listener;
  void* found = nullptr;
  HostServicesInterface* services = listener != nullptr ? listener->getHostServices() : nullptr;
  if (services != nullptr) {
    InterfaceRequest request(kUsbHidManagerCode, &found);
    services->getValue(&request.header);
  }
  if (found == nullptr) return kResultServiceMissing;
  manager_ = static_cast<UsbHidManagerInterface*>(found);
  manager_->init();
  // manager_ is set before this call because deviceAdded ignores arrivals while it is null.
  manager_->addObserver(this, HidDeviceFilter{acceptedIds_, int32_t(std::size(acceptedIds_))});
  return kResultSuccess;
}

void HostUsbDeviceSource::stop() {
  if (manager_ != nullptr) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      HidDeviceEntry& entry = **it;
      // Waits out an exchange in progress, so the device is not closed under its read. Adapters
      // sharing the entry then find a null device.
      CoreScopedLock guard(&entry.lock);
      if (entry.device != nullptr) manager_->closeDevice(entry.device);
      entry.device = nullptr;
    }
    // The guards have ended by now, so no entry is destroyed with its lock held.
    entries_.clear();
    manager_->removeObserver(this);
    manager_->exit();
    manager_ = nullptr;
  }
  listener_ = nullptr;
}

int32_t HostUsbDeviceSource::getCount() { return int32_t(entries_.size()); }

int32_t HostUsbDeviceSource::createAdapter(DeviceAdapter** adapter, int32_t index) {
  if (adapter != nullptr) *adapter = nullptr;
  if (adapter == nullptr || index < 0 || index >= getCount()) return kResultNotFound;
  *adapter = new (std::nothrow) HidDeviceAdapter(entries_[size_t(index)]);
  return *adapter != nullptr ? kResultSuccess : kResultNotAvailable;
}

void HostUsbDeviceSource::pollInput() {
  // A receiver may make the family refresh, which changes the list: walk a
  // copy, each entry kept alive by it.
  std::vector<std::shared_ptr<HidDeviceEntry>> entries = entries_;
  for (const std::shared_ptr<HidDeviceEntry>& entry : entries) {
    // With 40 reports waiting, this pass takes 32 and a later one the other 8.
    for (int32_t reads = 0; reads < kMaxReportsPerPoll; ++reads) {
      uint8_t report[kReportSize];
      int32_t count = 0;
      FrameReceiver* receiver = nullptr;
      // A device held by the update thread's exchange waits for its reply
      // there, for up to a second: this pass leaves it, as the main thread
      // must not wait on a device. Its input is read on a later pass.
      if (!entry->lock.tryEnter()) break;
      if (entry->device != nullptr) {
        count = entry->device->read(report, kReportSize, 0);
        // Fetched anew for each report, since handling the previous one may have changed it.
        receiver = entry->receiver;
      }
      // Released before the receiver runs, so its work does not keep other threads from the
      // device.
      entry->lock.leave();
      // Covers a missing device, an empty queue and a failed read; the walk goes on with the next
      // device.
      if (count < 1) break;
      if (receiver != nullptr) receiver->onFrame(report, size_t(count));
    }
  }
}

int32_t HostUsbDeviceSource::findEntry(const HidDeviceId* id) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entryMatches(*entries_[i], id)) return int32_t(i);
  return -1;
}

CoreName64 HostUsbDeviceSource::fallbackIdFor(const HidDeviceId* id) {
  // Entries are told apart by their USB ids and serial, so among units
  // without a serial the USB ids are unique.
  char text[64];
  // Vendor 0x12AB with product 0x4F gives "12AB:004F".
  std::snprintf(text, sizeof(text), "%04X:%04X", id->vendorId, id->productId);
  return CoreName64(text);
}

void HostUsbDeviceSource::deviceAdded(const HidDeviceId* id) {
  if (manager_ == nullptr || id == nullptr || findEntry(id) >= 0) return;
  auto entry = std::make_shared<HidDeviceEntry>();
  UsbHidDeviceInterface* device = nullptr;
  {
    CoreScopedLock guard(&entry->lock);
    // A failed open leaves no entry behind and the listener hears nothing.
    if (manager_->openDevice(&device, id) != 0 || device == nullptr) return;
    entry->device = device;
  }
  entry->vendorId = id->vendorId;
  entry->productId = id->productId;
  entry->serial = std::string(serialOf(id));
  if (serialOf(id).empty()) entry->fallbackId = fallbackIdFor(id);
  entries_.push_back(std::move(entry));
  // Told last, so a listener that refreshes from within the call already finds the new entry.
  if (listener_ != nullptr) listener_->sourceChanged(DeviceFamilyHostInterface::kDevicesChanged);
}

void HostUsbDeviceSource::deviceRemoved(const HidDeviceId* id) {
  if (manager_ == nullptr || id == nullptr) return;
  int32_t index = findEntry(id);
  if (index < 0) return;
  // This copy keeps the entry and its lock alive until the function ends, even if no adapter
  // shares it.
  std::shared_ptr<HidDeviceEntry> entry = entries_[size_t(index)];
  {
    CoreScopedLock guard(&entry->lock);
    manager_->closeDevice(entry->device);
    entry->device = nullptr;
    entry->receiver = nullptr;
  }
  entries_.erase(entries_.begin() + index);
  if (listener_ != nullptr) listener_->sourceChanged(DeviceFamilyHostInterface::kDevicesChanged);
}
