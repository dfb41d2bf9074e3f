/*
 * Turns the units a source reports into listed device objects and keeps the two in step. A refresh
 * walks the units, finds or makes the device for each, hands it the unit's adapter and opens it;
 * depending on the family it first closes all devices or leaves known ones alone. Refreshes that a
 * source change or an update asks for on another thread are posted under the lock and run in the
 * host's next poll. During an update, the device concerned may also take over a unit that returns
 * under another id.
 */
#include "families/managers/devicefamilymanager.h"

#include <functional>
#include <vector>

#include "core/runtime/corefourcc.h"
#include "core/runtime/coretime.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

DeviceFamilyManager::DeviceFamilyManager(DeviceSource* source, bool keepDevices)
    : keepDevices_(keepDevices), source_(source) {}

DeviceFamilyManager::~DeviceFamilyManager() {
  // Devices let go of their adapters before the source that made those adapters is deleted.
  closeAll();
  removeAll();
  delete source_;
}

void* DeviceFamilyManager::queryInterface(uint32_t code) {
  if (code == coreFourCC("AuDM") || code == coreFourCC("DfDM") || code == coreFourCC("DeFM")) return this;
  return nullptr;
}

void DeviceFamilyManager::setValue(ValueRequest*) {
  // Forwarded to the source's control object; no source offers one.
}

void DeviceFamilyManager::getValue(ValueRequest* request) {
  CoreScopedLock guard(lock());
  auto* asked = requestAs<InterfaceRequest>(request, kInterfaceRequestKind);
  if (asked != nullptr && asked->code == kDeviceExtensionCode && asked->out != nullptr && source_ != nullptr) {
    *asked->out = source_->getExtension();
  }
}

int32_t DeviceFamilyManager::attach(DeviceFamilyHostInterface* host) {
  CoreScopedLock guard(lock());
  // Set before the source starts, because a notification during the start goes through
  // sourceChanged, which reads the host and compares threads.
  host_ = host;
  // The host attaches, polls and reads its devices on its main thread.
  hostThread_ = std::this_thread::get_id();
  if (source_ == nullptr) return kResultNotAvailable;
  if (int32_t result = source_->start(this); result != 0) return result;
  if (source_->getControl() != nullptr) {
    familyFlags_ |= 1;
  } else {
    familyFlags_ &= ~1;
  }
  refresh();
  return kResultSuccess;
}

void DeviceFamilyManager::detach() {
  CoreScopedLock guard(lock());
  closeAll();
  removeAll();
  // These pointers and posted flags refer to devices just removed; left set, a later attach would
  // act on them in its first poll.
  deviceUnderUpdate_ = nullptr;
  refreshPosted_ = false;
  changePosted_ = false;
  postedTakeover_ = nullptr;
  if (source_ != nullptr) source_->stop();
  host_ = nullptr;
}

void DeviceFamilyManager::poll() {
  CoreScopedLock guard(lock());
  CoreObjectList::poll();
  pollSource();
  // An update polls from its own thread too; then the source is still read, but posted work keeps
  // waiting for the host.
  if (onHostThread()) runHostThreadWork();
}

void DeviceFamilyManager::runHostThreadWork() {
  if (changePosted_) {
    changePosted_ = false;
    if (host_ != nullptr) host_->familyChanged(this, DeviceFamilyHostInterface::kDevicesChanged);
  }
  if (refreshPosted_) {
    refreshPosted_ = false;
    // An update that asked for the refresh and ended before this poll still
    // has its device take its unit back.
    HardwareDevice* const current = deviceUnderUpdate_;
    // Example: an update of A posts a refresh from its thread and ends. Here A becomes the device
    // under update again for this one refresh, and null is put back after it. If another update
    // has begun meanwhile, its device stays and A's claim is dropped.
    if (current == nullptr) deviceUnderUpdate_ = postedTakeover_;
    postedTakeover_ = nullptr;
    refreshAndTell();
    deviceUnderUpdate_ = current;
  } else if (keepDevices_ && reopenDue()) {
    // The refresh closes the failed devices and opens them again.
    int32_t available = availableCount();
    refresh();
    // The result of refresh tells whether the source calls succeeded, not whether anything
    // changed, so the counts decide. A device that fails to open again leaves the count as it was
    // and the host is not disturbed.
    if (availableCount() != available && host_ != nullptr) {
      host_->familyChanged(this, DeviceFamilyHostInterface::kDevicesChanged);
    }
  }
}

bool DeviceFamilyManager::reopenDue() const {
  const int64_t now = currentTimeMs();
  for (int32_t i = 0; i < children_.count(); ++i) {
    if (device(i) != nullptr && device(i)->mayReopen(now)) return true;
  }
  return false;
}

int32_t DeviceFamilyManager::availableCount() const {
  int32_t available = 0;
  for (int32_t i = 0; i < children_.count(); ++i) {
    if (device(i) != nullptr && device(i)->isAvailable()) ++available;
  }
  return available;
}

void DeviceFamilyManager::pollSource() {
  // By default the source rests during an update; a family that needs its reports then overrides
  // this.
  if (source_ != nullptr && !updating_) source_->poll();
}

int32_t DeviceFamilyManager::getDeviceCount() {
  CoreScopedLock guard(lock());
  return children_.count();
}

HostDeviceInterface* DeviceFamilyManager::getDevice(int32_t index) {
  CoreScopedLock guard(lock());
  return CoreObjectList::getDevice(index);
}

const char* DeviceFamilyManager::getModelName(int32_t index) {
  CoreScopedLock guard(lock());
  // With three names, index 3 answers null, which ends a caller's enumeration, while -1 answers an
  // empty string.
  if (source_ == nullptr || index >= source_->modelNameCount()) return nullptr;
  if (index < 0) return "";
  return source_->modelName(index);
}

int32_t DeviceFamilyManager::requestRescan() {
  CoreScopedLock guard(lock());
  if (source_ != nullptr) source_->requestRescan();
  return kResultSuccess;
}

// The first available match in list order wins. The request may be null when the caller only wants
// to know whether a match exists.
int32_t DeviceFamilyManager::findDevice(FindDeviceRequest* request, const char* channelId) {
  CoreScopedLock guard(lock());
  for (int32_t i = 0; i < children_.count(); ++i) {
    HardwareDevice* candidate = device(i);
    if (candidate != nullptr && candidate->isAvailable() && candidate->match(request, channelId)) {
      if (request != nullptr) request->deviceIndex = i;
      return kResultSuccess;
    }
  }
  return kResultNotFound;
}

void DeviceFamilyManager::refreshIfUpdating() {
  CoreScopedLock guard(lock());
  if (deviceUnderUpdate_ == nullptr) return;
  // The host may still be reading strings of a device that a refresh would change, so another
  // thread only posts it.
  if (onHostThread()) {
    refreshAndTell();
  } else {
    refreshPosted_ = true;
  }
}

void DeviceFamilyManager::refreshAndTell() {
  if (refresh() && host_ != nullptr) host_->familyChanged(this, DeviceFamilyHostInterface::kDevicesChanged);
}

bool DeviceFamilyManager::refresh() {
  // Also reached from methods that already hold the lock, so the lock must be one its owner can
  // take again.
  CoreScopedLock guard(lock());
  return keepDevices_ ? updateDevices() : rescanDevices();
}

void DeviceFamilyManager::setUpdating(bool updating) {
  CoreScopedLock guard(lock());
  updating_ = updating;
}

void DeviceFamilyManager::setDeviceUnderUpdate(HardwareDevice* device) {
  CoreScopedLock guard(lock());
  // Clearing the device while its refresh is still posted would lose the takeover, so the device
  // is remembered for that refresh.
  if (device == nullptr && refreshPosted_ && deviceUnderUpdate_ != nullptr) postedTakeover_ = deviceUnderUpdate_;
  deviceUnderUpdate_ = device;
}

void DeviceFamilyManager::setUpdatedDevice(FamilyDeviceBase* device) {
  setDeviceUnderUpdate(dynamic_cast<HardwareDevice*>(device));
}

bool DeviceFamilyManager::exchangeUpdating(bool updating) {
  CoreScopedLock guard(lock());
  const bool previous = updating_;
  updating_ = updating;
  // The caller keeps the answer to restore it when its update ends.
  return previous;
}

void DeviceFamilyManager::closeForUpdate(FamilyDeviceBase* device) {
  CoreScopedLock guard(lock());
  if (auto* hardware = dynamic_cast<HardwareDevice*>(device)) hardware->close();
  if (onHostThread()) {
    if (host_ != nullptr) host_->familyChanged(this, DeviceFamilyHostInterface::kDevicesChanged);
  } else {
    changePosted_ = true;
  }
}

void DeviceFamilyManager::pollAfterUpdate() {
  // The source is polled first, so the refresh works on what it has just found.
  poll();
  refreshIfUpdating();
}

void DeviceFamilyManager::closeAll() {
  for (int32_t i = 0; i < children_.count(); ++i) {
    if (HardwareDevice* listed = device(i)) listed->close();
  }
}

// Looks by device id first, then for a takeover, and makes a device last. With "SN-42" under
// update, a unit of the same type under a new id with serial "SN-42" or none gets that device,
// while "SN-43" gets its own. Null means the caller keeps the adapter and must delete it: the id
// is empty, the device is already open, or none could be made or listed.
HardwareDevice* DeviceFamilyManager::findOrCreateDevice(const DeviceInfoRecord& record, bool* withoutSerial) {
  if (withoutSerial != nullptr) *withoutSerial = false;
  if (record.deviceId.empty()) return nullptr;
  for (int32_t i = 0; i < children_.count(); ++i) {
    HardwareDevice* listed = device(i);
    if (listed != nullptr && listed->deviceId == record.deviceId.view()) {
      // A device that is open keeps the adapter it has.
      return listed->isAvailable() ? nullptr : listed;
    }
  }
  // The device under update comes back under another identity: its
  // bootloader reports no serial, and back in its application it has its
  // serial again. A unit with another serial is a device of its own.
  if (deviceUnderUpdate_ != nullptr && deviceUnderUpdate_->modelTypeId() == record.typeId &&
      (record.serial.empty() || deviceUnderUpdate_->path == record.serial.view())) {
    if (withoutSerial != nullptr) *withoutSerial = record.serial.empty();
    return deviceUnderUpdate_;
  }
  HardwareDevice* made = createDevice(record);
  if (made == nullptr) return nullptr;
  made->startServing();
  if (!children_.append(made)) {
    made->release();
    return nullptr;
  }
  return made;
}

// Takes ownership of the adapter in both cases: it is either stored or deleted.
void DeviceFamilyManager::keepTakeover(PendingTakeover& pending, DeviceAdapter* adapter,
                                       const DeviceInfoRecord& record) {
  // The first such unit is kept; others wait for a later refresh.
  if (pending.adapter != nullptr) {
    delete adapter;
    return;
  }
  pending.adapter.reset(adapter);
  pending.record = record;
}

bool DeviceFamilyManager::finishTakeover(PendingTakeover& pending) {
  if (pending.adapter == nullptr) return false;
  // If the device's own unit turned up by serial during the pass, the device has an adapter by now
  // and the unit without a serial is let go.
  if (deviceUnderUpdate_ == nullptr || deviceUnderUpdate_->hasAdapter()) {
    pending.adapter.reset();
    return false;
  }
  attachAndOpen(deviceUnderUpdate_, pending.adapter.release(), pending.record);
  return true;
}

void DeviceFamilyManager::attachAndOpen(HardwareDevice* target, DeviceAdapter* adapter,
                                        const DeviceInfoRecord& record) {
  // A device taking over a unit takes its identity with its adapter, never
  // without: what the host reads always names the unit the device talks to.
  if (target->deviceId != record.deviceId.view()) target->takeDeviceId(record.deviceId.c_str());
  target->attachAdapter(adapter);
  // Whatever an earlier attempt left behind, such as a failed open, must not carry over into the
  // opening of the new adapter.
  target->setState(HardwareDevice::kNew);
  target->openStep();
}

// Each adapter made here ends in one place: with a device, with the known callback, in the pending
// takeover, or deleted. Anything that leaves the loop early has to keep to that.
bool DeviceFamilyManager::placeUnits(int32_t n, bool strict,
                                     const std::function<bool(DeviceAdapter*, const DeviceInfoRecord&)>& known,
                                     const std::function<void(HardwareDevice*)>& placed) {
  bool ok = true;
  PendingTakeover takeover;
  for (int32_t i = 0; i < n; ++i) {
    DeviceAdapter* adapter = nullptr;
    if (source_->createAdapter(&adapter, i) != 0 || adapter == nullptr) {
      // Counts as a failure even when not strict; one bad unit does not stop the units after it.
      ok = false;
      continue;
    }
    DeviceInfoRecord record;
    if (adapter->readInfo(&record) != 0) {
      ok = ok && !strict;
      delete adapter;
      continue;
    }
    // True means the callback has taken or deleted the adapter, so it must not be touched again.
    if (known && known(adapter, record)) continue;
    bool withoutSerial = false;
    HardwareDevice* target = findOrCreateDevice(record, &withoutSerial);
    if (target == nullptr) {
      ok = ok && !strict;
      delete adapter;
      continue;
    }
    // A device under update that still holds the adapter of a unit that went
    // away is not seen: it lets that adapter go below and takes the new unit
    // on a later refresh.
    if (target->hasAdapter()) {
      delete adapter;
      continue;
    }
    if (withoutSerial) {
      keepTakeover(takeover, adapter, record);
      continue;
    }
    attachAndOpen(target, adapter, record);
    if (placed) placed(target);
  }
  // Runs after the loop, when it is known whether the device's own unit was listed. A true result
  // implies that there is a device under update.
  if (finishTakeover(takeover) && placed) placed(deviceUnderUpdate_);
  return ok;
}

bool DeviceFamilyManager::rescanDevices() {
  // Must come first: findOrCreateDevice answers null for an open device, so one left open would
  // not get its new adapter.
  closeAll();
  return placeUnits(source_->getCount(), false, nullptr, nullptr);
}

bool DeviceFamilyManager::updateDevices() {
  // The count before the pass. Devices made during it are appended behind this range and so are
  // not closed at the end. With A and B listed and the source reporting A and C, A stays, C is
  // added and B is closed but remains listed.
  const int32_t listed = children_.count();
  const int64_t now = currentTimeMs();
  std::vector<uint8_t> seen(size_t(listed), 0);
  // Needed for a takeover: the unit's new id matches no listed device in keepKnown, and without
  // this mark the device would be closed again right after it was opened.
  const auto markSeen = [&](HardwareDevice* placed) {
    for (int32_t d = 0; d < listed; ++d) {
      if (device(d) == placed) seen[size_t(d)] = 1;
    }
  };
  // A unit already listed keeps its device: reopened when its reopening is
  // due, given back its adapter when it has none, else left as it is.
  const auto keepKnown = [&](DeviceAdapter* adapter, const DeviceInfoRecord& record) {
    int32_t match = -1;
    for (int32_t d = 0; d < listed && match < 0; ++d) {
      if (device(d) != nullptr && device(d)->deviceId == record.deviceId.view()) match = d;
    }
    if (match < 0) return false;
    seen[size_t(match)] = 1;
    HardwareDevice* known = device(match);
    // Checked before the adapter test below, since a device whose open failed may still hold its
    // old adapter, which has to go before the new one is attached.
    if (known->mayReopen(now)) {
      known->close();
      attachAndOpen(known, adapter, record);
    } else if (known->isAvailable() || known->hasAdapter()) {
      // The device keeps the adapter it has; the one made for this pass is surplus.
      delete adapter;
    } else {
      attachAndOpen(known, adapter, record);
    }
    return true;
  };
  const bool ok = placeUnits(source_->getCount(), true, keepKnown, markSeen);
  for (int32_t d = 0; d < listed; ++d) {
    // Its unit was not reported, so the adapter is let go, while the device object stays listed
    // for the unit's return.
    if (!seen[size_t(d)] && device(d) != nullptr && device(d)->hasAdapter()) device(d)->close();
  }
  return ok;
}

bool DeviceFamilyManager::hostQuery() { return host_ != nullptr && host_->hostQuery(); }

void DeviceFamilyManager::sourceChanged(int32_t code) {
  CoreScopedLock guard(lock());
  // Other codes, and changes a family does not follow during an update, skip the refresh but are
  // still passed on to the host below.
  if (code == DeviceFamilyHostInterface::kDevicesChanged && (refreshWhileUpdating() || !updating_)) {
    if (onHostThread()) {
      refresh();
    } else {
      refreshPosted_ = true;
    }
  }
  if (host_ != nullptr) host_->familyChanged(this, code);
}

HostServicesInterface* DeviceFamilyManager::getHostServices() {
  return host_ != nullptr ? host_->getHostServices() : nullptr;
}

FamilyUpdateScope::FamilyUpdateScope(DeviceFamilyManager& family, HardwareDevice* device)
    : family_(family) {
  // Held across all three steps, so another thread's poll cannot see the family updating without
  // its device.
  CoreScopedLock guard(family_.lock());
  wasUpdating_ = family_.updating();
  family_.setUpdating(true);
  family_.setDeviceUnderUpdate(device);
}

FamilyUpdateScope::~FamilyUpdateScope() {
  CoreScopedLock guard(family_.lock());
  // Goes through the setter, which keeps the device for a refresh still waiting for the host's
  // poll.
  family_.setDeviceUnderUpdate(nullptr);
  // Restores the saved state instead of false, so a scope opened inside another update does not
  // end the outer one's.
  family_.setUpdating(wasUpdating_);
}
