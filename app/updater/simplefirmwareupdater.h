// The firmware updater: a component under the root that holds the worker
// pool on which device updates run. Start-up gives it its pool; shut-down
// stops and joins the pool before any family or device is let go.
#pragma once

#include "app/components/component.h"

namespace QEL {
class IThreadPool;
}

namespace Gearbay {

class SimpleFirmwareUpdater : public QEL::Component {
  QEL_DECLARE_CLASS(SimpleFirmwareUpdater)

 public:
  static constexpr const char* kName = "SimpleFirmwareUpdater";

  // The process-wide updater, made on the first call (without a pool) and
  // added to the root component; no reference is added.
  static SimpleFirmwareUpdater* instance();
  // The updater when it exists, else null.
  static SimpleFirmwareUpdater* existing();

  SimpleFirmwareUpdater();

  // Takes over the caller's reference; a pool held before is stopped and released.
  void setThreadPool(QEL::IThreadPool* pool);
  QEL::IThreadPool* getThreadPool() const { return pool_; }
  // Stops the pool (its workers are joined), releases and forgets it.
  void stopThreadPool();

 protected:
  ~SimpleFirmwareUpdater() override;

 private:
  QEL::IThreadPool* pool_ = nullptr;
};

}  // namespace Gearbay
