#include "updater/firmwareupdatetask.h"

#include "devices/busdevice.h"

namespace Gearbay {

FirmwareUpdateTask::FirmwareUpdateTask(QEL::IObserver* target, BusDevice* device)
    : updater(target), busDevice(device) {
  busDevice->retain();
}

FirmwareUpdateTask::~FirmwareUpdateTask() { busDevice->release(); }

void FirmwareUpdateTask::run() {
  beginUpdate();
  const int32_t result = busDevice->device->updateFirmware(this, 0);
  endUpdate(result);
}

void FirmwareUpdateTask::beginUpdate() {
  // The device rides along so that the dialog can name it.
  QEL::Variant device;
  device.setObject(busDevice->asUnknown(), true);
  QEL::post(updater, 0, "beginUpdate", device);
}

void FirmwareUpdateTask::updateProgress(const Host::FirmwareProgress* progress) {
  if (progress == nullptr) {
    return;
  }
  auto* argument = new FirmwareProgressArgument(*progress);
  QEL::Variant value;
  value.setObject(argument->asUnknown(), true);
  argument->release();
  QEL::post(updater, 0, "updateProgress", value);
}

void FirmwareUpdateTask::endUpdate(int32_t result) {
  // The device rides along so that the updater knows whose update ended.
  QEL::Variant code;
  code.setInt(result);
  QEL::Variant device;
  device.setObject(busDevice->asUnknown(), true);
  QEL::post(updater, 0, "endUpdate", code, device);
}

}  // namespace Gearbay
