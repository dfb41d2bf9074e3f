#include "devicelist/gbxdevicelistitem.h"

#include <cstring>
#include <string>

#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "devicelist/gbxdevicelist.h"
#include "devices/busdevice.h"
#include "foundation/text/localizedstring.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/variant.h"
#include "network/serverdescription.h"
#include "updater/simplefirmwareupdater.h"

namespace Gearbay {

QEL_DEFINE_ABSTRACT_CLASS(GBXDeviceListItem, CorvelControlPanelItem, nullptr);

namespace {
namespace DeviceListTexts {
constexpr const char* kScope = "DeviceList";
const QEL::LocalizedString notConnected(kScope, "The device is not connected to this computer.");
const QEL::LocalizedString noFirmwareInfo(kScope, "The device has not told its firmware version.");
const QEL::LocalizedString noUpdateOffered(kScope, "No firmware update is offered for this device.");
const QEL::LocalizedString updateRunning(kScope, "An update of this device is under way.");
}  // namespace DeviceListTexts

QEL::String versionText(const char* field, size_t size) {
  const std::string text(field, strnlen(field, size));
  return QEL::String(text.c_str(), QEL::kEncodingAscii);
}

}  // namespace

GBXDeviceListItem::GBXDeviceListItem(ServerDescription* description, bool isIncompatible, GBXDeviceList* owner)
    : CorvelControlPanelItem(description, isIncompatible), page(owner) {
  QEL::ParamContainer& params = getParameters();
  if (QEL::IParameter* button = params.addParam("updateFirmware", kUpdateFirmwareTag)) {
    // Offered only once the device says so.
    button->enable(false);
  }
  for (auto [name, tag] : {std::pair{"installedVersion", kInstalledVersionTag},
                           std::pair{"updateVersion", kUpdateVersionTag}}) {
    if (QEL::IParameter* text = params.addString(name, tag)) {
      text->setState(kReadOnlyState, true);
    }
  }
  updateFirmwareInfo();
}

BusDevice* GBXDeviceListItem::findBusDevice() const {
  if (page == nullptr) {
    return nullptr;
  }
  return page->findBusDevice(
      QEL::MutableCString::fromString(getDescription().getPersistentId(), QEL::kEncodingUtf8).str());
}

void GBXDeviceListItem::updateFirmwareInfo() {
  BusDevice* busDevice = findBusDevice();
  if (busDevice == nullptr || busDevice->device == nullptr) {
    return;
  }
  QEL::ParamContainer& params = getParameters();
  QEL::IParameter* button = params.findParameterByTag(kUpdateFirmwareTag);
  const uint32_t flags = busDevice->device->getFlags();
  if ((flags & Host::HostDeviceInterface::kFirmwareInfoValid) == 0) {
    if (button != nullptr) {
      button->enable(false);
    }
    return;
  }
  Host::FirmwareInfoRequest info;
  busDevice->device->getValue(&info.header);
  if (QEL::IParameter* installed = params.findParameterByTag(kInstalledVersionTag)) {
    installed->fromString(versionText(info.installedVersion, sizeof info.installedVersion), false);
  }
  if (QEL::IParameter* available = params.findParameterByTag(kUpdateVersionTag)) {
    available->fromString(versionText(info.availableVersion, sizeof info.availableVersion), false);
  }
  if (button != nullptr) {
    const SimpleFirmwareUpdater* updater = SimpleFirmwareUpdater::existing();
    const bool running = updater != nullptr && updater->isUpdating(busDevice);
    button->enable((flags & Host::HostDeviceInterface::kNoUpdateOffered) == 0 && !running);
  }
}

std::string GBXDeviceListItem::updateUnavailableReason() const {
  const QEL::IParameter* button = const_cast<GBXDeviceListItem*>(this)->getParameters().findParameterByTag(
      kUpdateFirmwareTag);
  if (button == nullptr || button->isEnabled()) {
    return {};
  }
  const BusDevice* busDevice = findBusDevice();
  if (busDevice == nullptr || busDevice->device == nullptr) {
    return QEL::MutableCString::fromString(DeviceListTexts::notConnected.getText(), QEL::kEncodingUtf8).str();
  }
  const uint32_t flags = busDevice->device->getFlags();
  const QEL::LocalizedString* reason = &DeviceListTexts::updateRunning;
  if ((flags & Host::HostDeviceInterface::kFirmwareInfoValid) == 0) {
    reason = &DeviceListTexts::noFirmwareInfo;
  } else if ((flags & Host::HostDeviceInterface::kNoUpdateOffered) != 0) {
    reason = &DeviceListTexts::noUpdateOffered;
  }
  return QEL::MutableCString::fromString(reason->getText(), QEL::kEncodingUtf8).str();
}

bool GBXDeviceListItem::paramChanged(QEL::IParameter* parameter) {
  if (parameter == nullptr || parameter->getTag() != kUpdateFirmwareTag) {
    return CorvelControlPanelItem::paramChanged(parameter);
  }
  if (!parameter->getValue().asBool()) {
    return true;
  }
  // The button springs back: the next press is a press again.
  QEL::Variant released;
  released.setInt(0);
  parameter->setValue(released, false);
  if (!parameter->isEnabled()) {
    return true;
  }
  BusDevice* busDevice = findBusDevice();
  SimpleFirmwareUpdater* updater = SimpleFirmwareUpdater::existing();
  if (busDevice == nullptr || updater == nullptr || page == nullptr) {
    return true;
  }
  page->watchUpdater(*updater);
  updater->update(busDevice);
  return true;
}

}  // namespace Gearbay
