// The firmware updater: a component under the root that runs device updates
// on its worker pool of one thread. Start-up gives it its pool; shut-down
// stops and joins the pool before any family or device is let go.
//
// A device is updated once at a time: a second request while its update is
// asked for, queued or running is refused. Observers are told "updatesChanged"
// when an update of a device is queued and when it ended.
#pragma once

#include <vector>

#include "updater/firmwareupdaterbase.h"

namespace QEL {
class IThreadPool;
}

namespace Gearbay {

class BusDevice;

class SimpleFirmwareUpdater : public FirmwareUpdaterBase {
  QEL_DECLARE_CLASS(SimpleFirmwareUpdater)

 public:
  static constexpr const char* kName = "SimpleFirmwareUpdater";
  static constexpr const char* kUpdatesChanged = "updatesChanged";

  // The process-wide updater, made on the first call (without a pool) and
  // added to the root component; no reference is added.
  static SimpleFirmwareUpdater* instance();
  // The updater when it exists, else null.
  static SimpleFirmwareUpdater* existing();

  SimpleFirmwareUpdater();

  // Asks the device for its versions, lets the user confirm and queues the
  // update; returns without waiting for it. False when nothing was queued:
  // declined, the device is being updated already, or there is no pool.
  bool update(BusDevice* busDevice);
  // An update of the device is asked for, queued or running.
  bool isUpdating(const BusDevice* busDevice) const;

  // While an update runs the program does not end (the device would be left
  // with half an image): the quit waits, the progress dialog says so, and
  // once the last running update has ended and its result has been shown
  // the program quits.
  bool canTerminate() override;

  // "beginUpdate", "updateProgress", "endUpdate", "quitAfterUpdate", then the base's.
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

  // Takes over the caller's reference; a pool held before is stopped and released.
  void setThreadPool(QEL::IThreadPool* pool);
  QEL::IThreadPool* getThreadPool() const { return pool_; }
  // Stops the pool (its workers are joined), releases and forgets it.
  void stopThreadPool();

 protected:
  ~SimpleFirmwareUpdater() override;

 private:
  void forgetUpdate(BusDevice* busDevice);
  void resultsShown() override;
  void quitOnceResultsShown();

  QEL::IThreadPool* pool_ = nullptr;
  std::vector<const BusDevice*> updating_;  // not retained: the queued tasks hold them
  int running_ = 0;                         // queued on the pool, not ended yet
  bool quitWaiting_ = false;
  bool quitAfterResults_ = false;  // the awaited updates ended: quit once their results are seen
};

}  // namespace Gearbay
