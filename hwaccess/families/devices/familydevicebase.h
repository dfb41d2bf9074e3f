#pragma once

#include <cstdint>

#include "core/module/coreobject.h"
#include "core/module/coreobjectlist.h"
#include "families/devices/deviceadapter.h"
#include "families/models/devicemodelrecord.h"

// A device of one of the plug-in's families: its model, installed version
// and whether an update is pending.
class FamilyDeviceBase : public CoreObject {
public:
  // Bits of updateFlags.
  static constexpr uint32_t kUpdatePending = 0x2;
  static constexpr uint32_t kPowerCycleAfterUpdate = 0x4;

  FamilyDeviceBase(const DeviceInfoRecord& record, CoreObjectList* family);

  int32_t getDescription(Gearbay::Host::DeviceDescription* description) override;
  void getValue(Gearbay::Host::ValueRequest* request) override;
  uint32_t getFlags() override;
  // Sends the model's sections that are always sent, one job each; blocks
  // until the update has ended (on the host's updater thread).
  int32_t updateFirmware(Gearbay::Host::FirmwareProgressInterface* progress, int32_t options) override;
  // A new job for one update of this device, owned by the caller; null when
  // the device cannot be updated now.
  virtual FirmwareJob* createUpdateJob() { return nullptr; }

  virtual void getFirmwareInfo(Gearbay::Host::FirmwareInfoRequest* request);
  // Stores the version and marks an update pending when it differs from the
  // first application section's (0 without one).
  void setInstalledVersion(int32_t version);
  virtual bool isFailed() const { return false; }

  const DeviceModelRecord& model() const { return *model_; }
  uint64_t modelTypeId() const { return modelTypeId_; }
  CoreObjectList* family() const { return family_; }
  uint32_t updateFlags() const { return updateFlags_; }
  bool keepOpenDuringUpdate() const { return keepOpenDuringUpdate_ != 0; }
  int32_t installedVersion() const { return installedVersion_; }

protected:
  // The host's calls into a device take its family's lock, as the family's
  // own calls do: a firmware update may refresh the family from its thread.
  CoreLockInterface* familyLock() const { return family_ != nullptr ? family_->lock() : nullptr; }

  uint64_t modelTypeId_;
  CoreObjectList* family_;
  const DeviceModelRecord* model_;
  int32_t settleMillis_ = 200;
  uint32_t updateFlags_ = 0;
  uint8_t keepOpenDuringUpdate_;
  int32_t installedVersion_ = 0;
};
