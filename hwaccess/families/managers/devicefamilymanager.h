#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "core/module/coreobjectlist.h"
#include "families/devices/familyupdatehooks.h"
#include "families/devices/hardwaredevice.h"
#include "families/managers/devicesource.h"

// Base of both families: turns what its source finds into device objects and
// keeps them listed, unavailable when gone, until detach.
//
// The host calls in on its main thread; a firmware update calls poll() and
// refreshIfUpdating() from the updater's thread. The family's lock keeps
// these apart (the source's notifications arrive inside the locked calls),
// and the devices take it for what the host asks of them. A lock cannot
// cover what the host reads through the pointers a description hands out
// after the call has returned, so a refresh asked for on another thread is
// left to the host's next poll.
class DeviceFamilyManager : public CoreObjectList, public FamilyUpdateHooks, private DeviceFamilyListener {
public:
  DeviceFamilyManager(DeviceSource* source, bool keepDevices);
  ~DeviceFamilyManager() override;

  void* queryInterface(uint32_t code) override;

  void setValue(Gearbay::Host::ValueRequest* request) override;
  void getValue(Gearbay::Host::ValueRequest* request) override;
  int32_t attach(Gearbay::Host::DeviceFamilyHostInterface* host) override;
  void detach() override;
  void poll() override;
  int32_t getDeviceCount() override;
  Gearbay::Host::HostDeviceInterface* getDevice(int32_t index) override;
  uint32_t getFlags() override { return uint32_t(familyFlags_); }
  const char* getModelName(int32_t index) override;
  int32_t requestRescan() override;
  int32_t findDevice(Gearbay::Host::FindDeviceRequest* request, const char* channelId) override;

  // Refreshes and tells the host when a device is being updated. Asked on
  // another thread than the host's, the refresh runs on the host's next poll.
  void refreshIfUpdating();
  // True when every source call succeeded.
  bool refresh();

  // Set and cleared by the firmware update driver.
  void setUpdating(bool updating);
  bool updating() const { return updating_; }
  void setDeviceUnderUpdate(HardwareDevice* device);
  HardwareDevice* deviceUnderUpdate() const { return deviceUnderUpdate_; }

  DeviceSource* source() const { return source_; }

  // FamilyUpdateHooks
  void setUpdatedDevice(FamilyDeviceBase* device) override;
  bool exchangeUpdating(bool updating) override;
  // Off the host's thread the host hears of the change on its next poll.
  void closeForUpdate(FamilyDeviceBase* device) override;
  void pollAfterUpdate() override;

protected:
  // Null for a type id the family does not drive.
  virtual HardwareDevice* createDevice(const DeviceInfoRecord& record) = 0;
  // Whether a source change is followed while an update runs.
  virtual bool refreshWhileUpdating() const = 0;
  virtual void pollSource();

private:
  HardwareDevice* device(int32_t index) const { return static_cast<HardwareDevice*>(children_[index]); }
  // withoutSerial: the device under update takes over a unit that reports
  // no serial (its bootloader, say).
  HardwareDevice* findOrCreateDevice(const DeviceInfoRecord& record, bool* withoutSerial);
  // A unit without a serial is taken over only once the whole list is known:
  // the device's own unit, listed by its serial, goes first, wherever the
  // source lists it.
  struct PendingTakeover {
    std::unique_ptr<DeviceAdapter> adapter;
    DeviceInfoRecord record;
  };
  void keepTakeover(PendingTakeover& pending, DeviceAdapter* adapter, const DeviceInfoRecord& record);
  // True when the device under update took the kept unit.
  bool finishTakeover(PendingTakeover& pending);
  void attachAndOpen(HardwareDevice* device, DeviceAdapter* adapter, const DeviceInfoRecord& record);
  // The pass over the source's n units that rescan and update share: each
  // unit's adapter goes to the device it names (made when new), is kept for a
  // takeover when it has no serial, or is let go. known, when given, sees each
  // unit first and takes its adapter by returning true; placed hears of every
  // device given an adapter in the pass. False when an adapter could not be
  // made, or (strict) a unit could not be read or given a device.
  bool placeUnits(int32_t n, bool strict, const std::function<bool(DeviceAdapter*, const DeviceInfoRecord&)>& known,
                  const std::function<void(HardwareDevice*)>& placed);
  bool rescanDevices();
  bool updateDevices();
  void closeAll();
  bool onHostThread() const { return std::this_thread::get_id() == hostThread_; }
  void refreshAndTell();
  // What other threads left to the host's thread, and the reopening of
  // devices whose open failed.
  void runHostThreadWork();
  bool reopenDue() const;
  int32_t availableCount() const;

  // DeviceFamilyListener
  bool hostQuery() override;
  void sourceChanged(int32_t code) override;
  Gearbay::Host::HostServicesInterface* getHostServices() override;

  bool updating_ = false;
  HardwareDevice* deviceUnderUpdate_ = nullptr;
  std::thread::id hostThread_;
  bool refreshPosted_ = false;
  // A change the host is told of on its next poll.
  bool changePosted_ = false;
  // The device of an update that ended while its refresh waited for the
  // host's poll; that refresh still lets it take its unit over.
  HardwareDevice* postedTakeover_ = nullptr;
  bool keepDevices_;
  DeviceSource* source_;
};

// Marks a firmware update of one device on its family for as long as the
// update runs: the USB DFU family stops following its source, and the device
// takes over its unit when it returns under another identity: a unit of its
// model with its serial, or one of its model with none (a bootloader reports
// none) when its own unit is not listed. A unit with another serial is a
// device of its own. However the
// update ends, even by unwinding, the previous updating state comes back and
// the family forgets the device.
class FamilyUpdateScope {
public:
  FamilyUpdateScope(DeviceFamilyManager& family, HardwareDevice* device);
  ~FamilyUpdateScope();
  FamilyUpdateScope(const FamilyUpdateScope&) = delete;
  FamilyUpdateScope& operator=(const FamilyUpdateScope&) = delete;

private:
  DeviceFamilyManager& family_;
  bool wasUpdating_ = false;
};
