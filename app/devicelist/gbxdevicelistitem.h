// GBXDeviceListItem: a device on the list page with its firmware versions
// and its update button. The button is enabled only while the device offers
// an update and none of it is under way; the versions are read when the
// item is made and again whenever an update of any device was queued or
// ended, so the page never shows the versions from before an update.
#pragma once

#include <string>

#include "ampmanager/corvelcontrolpanelitem.h"

namespace Gearbay {

class BusDevice;
class GBXDeviceList;

class GBXDeviceListItem : public CorvelControlPanelItem {
  QEL_DECLARE_CLASS(GBXDeviceListItem)

 public:
  static constexpr int kUpdateFirmwareTag = 200;
  static constexpr int kInstalledVersionTag = 201;
  static constexpr int kUpdateVersionTag = 202;
  // The parameter state of a value the user cannot change.
  static constexpr uint32_t kReadOnlyState = 0x1000;

  GBXDeviceListItem(ServerDescription* description, bool incompatible, GBXDeviceList* page);

  // The bus device whose identifier the server carries; null for a server of
  // another computer or a device no family lists.
  BusDevice* findBusDevice() const;
  // Reads the device's flags and versions into the parameters; leaves them
  // alone when there is no such device.
  void updateFirmwareInfo();
  // Why the update button is greyed, in the user's words; "" while it is not.
  std::string updateUnavailableReason() const;

  // The update button, pressed, starts the device's update; released, it
  // does nothing. Other parameters: the base's.
  bool paramChanged(QEL::IParameter* parameter) override;

 protected:
  ~GBXDeviceListItem() override = default;

 private:
  GBXDeviceList* page;  // not retained: the page outlives its items
};

}  // namespace Gearbay
