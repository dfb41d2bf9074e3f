#pragma once

#include <cstdint>
#include <mutex>

#include "core/module/coreobjectlist.h"
#include "families/devices/hardwaredevice.h"
#include "families/managers/devicesource.h"

// Base of both families: turns what its source finds into device objects and
// keeps them listed, unavailable when gone, until detach.
//
// The host calls in on its main thread; a firmware update calls poll() and
// refreshIfUpdating() from the updater's thread. One recursive lock keeps
// these apart (the source's notifications arrive inside the locked calls).
class DeviceFamilyManager : public CoreObjectList, private DeviceFamilyListener {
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

  // Refreshes and tells the host when a device is being updated.
  void refreshIfUpdating();
  // True when every source call succeeded.
  bool refresh();

  // Set and cleared by the firmware update driver.
  void setUpdating(bool updating);
  bool updating() const { return updating_; }
  void setDeviceUnderUpdate(HardwareDevice* device);
  HardwareDevice* deviceUnderUpdate() const { return deviceUnderUpdate_; }

protected:
  // Null for a type id the family does not drive.
  virtual HardwareDevice* createDevice(const DeviceInfoRecord& record) = 0;
  // Whether a source change is followed while an update runs.
  virtual bool refreshWhileUpdating() const = 0;
  virtual void pollSource();

  DeviceSource* source() const { return source_; }

private:
  HardwareDevice* device(int32_t index) const { return static_cast<HardwareDevice*>(children_[index]); }
  HardwareDevice* findOrCreateDevice(DeviceAdapter* adapter, const DeviceInfoRecord& record);
  void attachAndOpen(HardwareDevice* device, DeviceAdapter* adapter);
  bool rescanDevices();
  bool updateDevices();
  void closeAll();

  // DeviceFamilyListener
  bool hostQuery() override;
  void sourceChanged(int32_t code) override;
  Gearbay::Host::HostServicesInterface* getHostServices() override;

  std::recursive_mutex lock_;
  bool updating_ = false;
  HardwareDevice* deviceUnderUpdate_ = nullptr;
  bool keepDevices_;
  DeviceSource* source_;
};
