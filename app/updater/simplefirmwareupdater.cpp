#include "updater/simplefirmwareupdater.h"

#include "app/components/rootcomponent.h"
#include "qel/threadpool.h"

namespace Gearbay {

QEL_DEFINE_CLASS(SimpleFirmwareUpdater, QEL::Component, nullptr);

namespace {
SimpleFirmwareUpdater* theUpdater = nullptr;
}

SimpleFirmwareUpdater* SimpleFirmwareUpdater::instance() {
  if (theUpdater == nullptr) {
    theUpdater = new SimpleFirmwareUpdater;
    // The root takes over the reference.
    QEL::RootComponent::instance().addChild(theUpdater);
  }
  return theUpdater;
}

SimpleFirmwareUpdater* SimpleFirmwareUpdater::existing() { return theUpdater; }

SimpleFirmwareUpdater::SimpleFirmwareUpdater() : Component(QEL::String(kName)) {}

SimpleFirmwareUpdater::~SimpleFirmwareUpdater() {
  stopThreadPool();
  if (theUpdater == this) {
    theUpdater = nullptr;
  }
}

void SimpleFirmwareUpdater::setThreadPool(QEL::IThreadPool* pool) {
  if (pool == pool_) {
    if (pool != nullptr) {
      pool->release();
    }
    return;
  }
  stopThreadPool();
  pool_ = pool;
}

void SimpleFirmwareUpdater::stopThreadPool() {
  if (pool_ != nullptr) {
    QEL::IThreadPool* pool = pool_;
    pool_ = nullptr;
    pool->stop();
    pool->release();
  }
}

}  // namespace Gearbay
