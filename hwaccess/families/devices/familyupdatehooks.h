// What a firmware update asks of the family that lists the device it updates.
// The update runs on the host's updater thread; the family keeps these calls
// apart from its own work on the host's thread.
#pragma once

class FamilyDeviceBase;

class FamilyUpdateHooks {
public:
  // The device whose update runs, or null once it has ended. While it is set
  // the family lets the device take over the unit it comes back as.
  virtual void setUpdatedDevice(FamilyDeviceBase* device) = 0;
  // Sets the family's updating mark and answers the mark it replaces.
  virtual bool exchangeUpdating(bool updating) = 0;
  // Closes the device for an update that finds it again through the family's
  // refreshes, and lets the host know its list changed.
  virtual void closeForUpdate(FamilyDeviceBase* device) = 0;
  // The poll and the refresh that follow the update's last section.
  virtual void pollAfterUpdate() = 0;

protected:
  ~FamilyUpdateHooks() = default;
};
