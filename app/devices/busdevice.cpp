#include "busdevice.h"

#include "qel/text.h"

namespace Gearbay {

QEL_DEFINE_ABSTRACT_CLASS(BusDevice, QEL::Object, "BusDevice");

QEL::String BusDevice::getName() const {
  Host::DeviceDescription description;
  device->getDescription(&description);
  return QEL::String(description.name, QEL::kEncodingUtf8);
}

const void* BusDevice::serverKey() const {
  void* key = device->getServerKey();
  return key != nullptr ? key : static_cast<const void*>(&keySlot_);
}

}  // namespace Gearbay
