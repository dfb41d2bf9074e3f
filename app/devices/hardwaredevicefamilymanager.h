// The family-facing half of the manager of bus devices: loads the
// hardware-access families, is their host, keeps a BusDevice for every device
// they report and publishes the available ones to the network library. Its
// lists are touched on the main thread only; families may report from any
// thread, which posts a message to the manager.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "deziv/networkmanager.h"
#include "familymanagerdelegate.h"
#include "foundation/containers/objectarray.h"
#include "foundation/object/object.h"
#include "hostinterfaces/devicefamilyhostinterface.h"
#include "qel/plugins.h"

namespace Gearbay {

class BusDevice;
class DeviceFamily;

class HardwareDeviceFamilyManager : public QEL::Object, public Host::DeviceFamilyHostInterface {
  QEL_DECLARE_CLASS(HardwareDeviceFamilyManager)

 public:
  using ClassFilter = std::function<bool(QEL::IPlugInClassDescription&)>;

  static constexpr int kDefaultUpdateDelay = 1500;

  HardwareDeviceFamilyManager();

  // DeviceFamilyHostInterface
  bool hostQuery() override;
  int32_t familyChanged(Host::DeviceFamilyManagerInterface* family, int32_t code) override;
  int32_t deviceChanged(Host::DeviceFamilyManagerInterface* family, Host::HostDeviceInterface* device,
                        int32_t code) override;
  Host::HostServicesInterface* getHostServices() override;

  // Loads every family class found in the folder "hwaccess" of the location
  // (the deployment folder when empty), keeps those that attach, then runs
  // updateDevices. Once, at start-up.
  void loadFamilies(FamilyManagerDelegate* delegate, const ClassFilter& filter, const std::string& location = {});
  void updateDevices();
  void publishDevice(BusDevice& busDevice, bool withdraw);
  void updateDeviceFlags(BusDevice& busDevice);
  BusDevice* findBusDevice(Host::HostDeviceInterface* device) const;
  BusDevice* findBusDeviceById(const std::string& deviceId) const;

  // The idle pass: every family's poll, in list order. A family whose poll
  // throws is logged and dropped with its devices.
  void pollFamilies();

  // Shut-down: withdraws every bus device, then empties the device and the
  // family lists (releasing the families) and forgets the delegate.
  void releaseFamilies();

  // "updateDevices" and "updateDeviceFlags" (argument 0: the device identifier).
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

  int updateDelay() const { return updateDelay_; }
  void setUpdateDelay(int milliseconds) { updateDelay_ = milliseconds; }
  int countFamilies() const { return families_.count(); }
  Host::DeviceFamilyManagerInterface* familyAt(int index) const;
  int countBusDevices() const { return busDevices_.count(); }
  BusDevice* busDeviceAt(int index) const;

 protected:
  ~HardwareDeviceFamilyManager() override;

 private:
  void loadFamily(QEL::IPlugInClassDescription& description);
  // Withdraws and forgets the family's devices, then detaches and releases
  // it; one whose devices still update is kept until those ended.
  void dropFamily(DeviceFamily& family);
  // Detaches and releases the dropped families whose updates have ended.
  void releaseLeftFamilies();
  void dropFamilies(const std::vector<DeviceFamily*>& failed);
  // Adds the family of a device that threw to the failed ones, logged once.
  void noteDeviceFailure(const BusDevice& busDevice, std::vector<DeviceFamily*>& failed) const;
  // The flags of the listed device with that identity, told to the network
  // library.
  void updateDeviceFlagsOf(const std::string& deviceId);
  // Takes a published device's server back from the network library.
  void withdrawDevice(BusDevice& busDevice);
  // The loaded family with that plug-in object, or null.
  DeviceFamily* familyOf(const Host::DeviceFamilyManagerInterface* family) const;

  int updateDelay_ = kDefaultUpdateDelay;
  FamilyManagerDelegate* delegate_ = nullptr;
  uint8_t publishMode_ = 1;
  QEL::ObjectArray families_;
  QEL::ObjectArray busDevices_;
  // Dropped families kept attached for their devices' updates, and those
  // devices; each holds the reference its list held.
  std::vector<DeviceFamily*> leavingFamilies_;
  std::vector<BusDevice*> leavingDevices_;
  Deziv::NetworkManagerInterface* networkManager_;
};

}  // namespace Gearbay
