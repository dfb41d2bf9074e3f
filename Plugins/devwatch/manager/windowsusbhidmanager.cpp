#include "devwatch/manager/windowsusbhidmanager.h"

#include <algorithm>

#include "foundation/messaging/message.h"
#include "devwatch/hid/hidenumeration.h"
#include "devwatch/manager/enumeratemessage.h"

namespace DevWatch {

QEL::MetaClass WindowsUsbHidManager::metaClass(&HidApiDeviceHub::metaClass, nullptr, "WindowsUsbHidManager");

namespace {

bool contains(const std::vector<HidDeviceRecord>& list, const HidDeviceRecord& device) {
  return std::find(list.begin(), list.end(), device) != list.end();
}

int64_t retriesOf(const QEL::VariantRecord& argument) {
  switch (argument.valueType()) {
    case QEL::VariantRecord::kInt:
      return argument.intValue;
    case QEL::VariantRecord::kFloat:
      return static_cast<int64_t>(argument.floatValue);
    default:
      return 0;
  }
}

}  // namespace

bool WindowsUsbHidManager::ObserverEntry::accepts(uint16_t vendorId, uint16_t productId) const {
  return std::any_of(pairs.begin(), pairs.end(),
                     [&](const HidIdPair& pair) { return pair.vendorId == vendorId && pair.productId == productId; });
}

WindowsUsbHidManager::WindowsUsbHidManager() = default;

WindowsUsbHidManager::~WindowsUsbHidManager() {
  // No posted "enumerate" may reach a manager that is gone.
  forgetSignals();
}

void WindowsUsbHidManager::getValue(ValueRequest* request) {
  InterfaceRequest* asked = asInterfaceRequest(request);
  if (asked && asked->code == kCodeChangeWatch && asked->out) {
    *asked->out = static_cast<UsbHidChangeWatchInterface*>(this);
    return;
  }
  HidApiDeviceHub::getValue(request);
}

int32_t WindowsUsbHidManager::addObserver(UsbHidObserverInterface* observer, HidDeviceFilter filter) {
  if (!isInitialized())
    return kHidNotInitialized;
  if (!observer || (filter.count > 0 && !filter.pairs))
    return kHidMissingArgument;
  ObserverEntry entry{observer, {}};
  if (filter.count > 0)
    entry.pairs.assign(filter.pairs, filter.pairs + filter.count);
  bool first = observers.empty();
  observers.push_back(std::move(entry));
  if (first)
    startWatching();
  rescan(0);
  return kHidOk;
}

int32_t WindowsUsbHidManager::removeObserver(UsbHidObserverInterface* observer) {
  if (!isInitialized())
    return kHidNotInitialized;
  if (!observer)
    return kHidMissingArgument;
  auto found = std::find_if(observers.begin(), observers.end(),
                            [observer](const ObserverEntry& entry) { return entry.observer == observer; });
  if (found == observers.end())
    return kHidObserverNotRegistered;
  observers.erase(found);
  // The known devices stay: a new first observer is told only of changes.
  if (observers.empty())
    stopWatching();
  return kHidOk;
}

void WindowsUsbHidManager::startWatching() {
  // A monitor that cannot start is not reported: there are then simply no
  // change notices, and addObserver still rescans once.
  monitor.start();
}

void WindowsUsbHidManager::stopWatching() { monitor.stop(); }

int32_t WindowsUsbHidManager::service() {
  return monitor.service([this](const UsbChange& change) { deviceChanged(change); });
}

void WindowsUsbHidManager::deviceChanged(const UsbChange& change) {
  if (change.removal && !change.deviceNode.empty())
    forgetDevicesAt(change.deviceNode);
  scheduleRescan(kChangeRetries, kRescanDelay);
}

void WindowsUsbHidManager::forgetDevicesAt(const std::string& node) {
  std::vector<HidDeviceRecord> removed;
  std::erase_if(knownDevices, [&](const HidDeviceRecord& device) {
    if (device.path != node)
      return false;
    removed.push_back(device);
    return true;
  });
  for (const HidDeviceRecord& device : removed)
    tell(device, false);
}

void WindowsUsbHidManager::scheduleRescan(int64_t retries, int32_t delay) {
  if (rescanPosted) {
    postedRetries = std::max(postedRetries, retries);
    return;
  }
  rescanPosted = true;
  postedRetries = retries;
  QEL::post(asObserver(), delay, enumerateMessageId(), QEL::Variant().setInt(retries));
}

void WindowsUsbHidManager::notify(QEL::ISubject*, QEL::IMessage* message) {
  if (!message || !QEL::isMessageName(*message, enumerateMessageId().str()))
    return;
  int64_t retries = message->getArgCount() > 0 ? retriesOf(message->getArg(0)) : 0;
  if (rescanPosted) {
    // Notices that came while it waited may have raised its retries.
    retries = std::max(retries, postedRetries);
    rescanPosted = false;
    postedRetries = 0;
  }
  rescan(retries);
}

void WindowsUsbHidManager::rescan(int64_t retries) {
  std::vector<HidIdPair> pairs;
  for (const ObserverEntry& entry : observers)
    for (const HidIdPair& pair : entry.pairs)
      if (std::none_of(pairs.begin(), pairs.end(), [&](const HidIdPair& known) {
            return known.vendorId == pair.vendorId && known.productId == pair.productId;
          }))
        pairs.push_back(pair);

  std::vector<HidDeviceRecord> found;
  for (const HidIdPair& pair : pairs) {
    auto devices = enumerateHidDevices(pair.vendorId, pair.productId);
    if (!devices) {
      // A failed enumeration is no news: nothing is reported removed and the
      // known devices stay known until an enumeration succeeds.
      scheduleRescan(retries > 0 ? retries - 1 : 0, retries > 0 ? kRescanDelay : kFailedRescanDelay);
      return;
    }
    found.insert(found.end(), devices->begin(), devices->end());
  }

  std::vector<HidDeviceRecord> removed;
  for (const HidDeviceRecord& device : knownDevices)
    if (!contains(found, device))
      removed.push_back(device);
  std::vector<HidDeviceRecord> added;
  for (const HidDeviceRecord& device : found)
    if (!contains(knownDevices, device))
      added.push_back(device);

  if (removed.empty() && added.empty()) {
    if (retries > 0)
      scheduleRescan(retries - 1, kRescanDelay);
    return;
  }
  // Known before the calls, so that an observer that adds another observer
  // from inside its call is not told twice.
  knownDevices = std::move(found);
  for (const HidDeviceRecord& device : removed)
    tell(device, false);
  for (const HidDeviceRecord& device : added)
    tell(device, true);
}

void WindowsUsbHidManager::tell(const HidDeviceRecord& device, bool added) {
  const HidDeviceId id{device.vendorId, device.productId, device.serialNumber.c_str()};
  // An observer may remove itself or others from inside its call: walk a
  // copy and skip entries that are gone by the time their turn comes.
  const std::vector<ObserverEntry> entries = observers;
  for (size_t at = 0; at < entries.size(); ++at) {
    const ObserverEntry& entry = entries[at];
    if (!entry.accepts(device.vendorId, device.productId))
      continue;
    bool stillRegistered = std::any_of(observers.begin(), observers.end(), [&](const ObserverEntry& current) {
      return current.observer == entry.observer;
    });
    if (!stillRegistered)
      continue;
    if (added)
      entry.observer->deviceAdded(&id);
    else
      entry.observer->deviceRemoved(&id);
  }
}

}  // namespace DevWatch
