#include "updater/simplefirmwareupdater.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/application/application.h"
#include "app/components/alertbox.h"
#include "app/components/rootcomponent.h"
#include "devices/busdevice.h"
#include "hostinterfaces/resultcodes.h"
#include "foundation/messaging/message.h"
#include "foundation/text/mutablecstring.h"
#include "qel/dialogs.h"
#include "qel/gui.h"
#include "qel/threadpool.h"
#include "updater/firmwareresult.h"
#include "updater/firmwareupdatetask.h"
#include "updater/updatertexts.h"

namespace Gearbay {

// There is one updater per process, the one that holds the pool: whoever
// makes one by name gets that one.
::QEL::MetaClass SimpleFirmwareUpdater::metaClass(&FirmwareUpdaterBase::metaClass,
                                                 []() -> ::QEL::Object* {
                                                   SimpleFirmwareUpdater* updater = SimpleFirmwareUpdater::instance();
                                                   updater->retain();
                                                   return updater;
                                                 },
                                                 "SimpleFirmwareUpdater", nullptr);
QEL_REGISTER_CLASS(SimpleFirmwareUpdater);

namespace {

SimpleFirmwareUpdater* theUpdater = nullptr;

// A version text of the device's record; the record may lack its zero.
QEL::String versionText(const char* field, size_t size) {
  const std::string text(field, strnlen(field, size));
  return QEL::String(text.c_str(), QEL::kEncodingAscii);
}

// The name of the bus device a message of the update task carries.
QEL::String deviceNameOf(const QEL::VariantRecord& argument) {
  auto* busDevice =
      QEL::castObject<BusDevice>(argument.valueType() == QEL::VariantRecord::kObject ? argument.object : nullptr);
  return busDevice != nullptr ? busDevice->getName() : QEL::String();
}

}  // namespace

SimpleFirmwareUpdater* SimpleFirmwareUpdater::instance() {
  if (theUpdater == nullptr) {
    theUpdater = new SimpleFirmwareUpdater;
    // The root takes over the reference.
    QEL::RootComponent::instance().addChild(theUpdater);
  }
  return theUpdater;
}

SimpleFirmwareUpdater* SimpleFirmwareUpdater::existing() { return theUpdater; }

SimpleFirmwareUpdater::SimpleFirmwareUpdater() : FirmwareUpdaterBase(QEL::String(kName)) {}

SimpleFirmwareUpdater::~SimpleFirmwareUpdater() {
  // The worker posts to this object: it is joined before anything goes.
  stopThreadPool();
  forgetSignals();
  if (theUpdater == this) {
    theUpdater = nullptr;
  }
}

bool SimpleFirmwareUpdater::isUpdating(const BusDevice* busDevice) const {
  return std::find(updating_.begin(), updating_.end(), busDevice) != updating_.end();
}

void SimpleFirmwareUpdater::forgetUpdate(BusDevice* busDevice) {
  auto found = std::find(updating_.begin(), updating_.end(), busDevice);
  if (found != updating_.end()) {
    updating_.erase(found);
    --busDevice->updatesHeld;
  }
}

bool SimpleFirmwareUpdater::update(BusDevice* busDevice) {
  if (busDevice == nullptr || busDevice->device == nullptr || pool_ == nullptr || isUpdating(busDevice)) {
    return false;
  }
  // Marked while the questions are up too: the modal runs keep delivering
  // posts, which may ask for the same device again.
  updating_.push_back(busDevice);
  ++busDevice->updatesHeld;
  busDevice->retain();
  const QEL::String name = busDevice->getName();
  Host::FirmwareInfoRequest info;
  busDevice->device->getValue(&info.header);
  bool queued = false;
  if (confirmUpdate(name, versionText(info.installedVersion, sizeof info.installedVersion),
                    versionText(info.availableVersion, sizeof info.availableVersion))) {
    const std::string deviceName = QEL::MutableCString::fromString(name, QEL::kEncodingUtf8).str();
    const std::string notice =
        fillPlaceholder(QEL::MutableCString::fromString(UpdaterTexts::updateNotice.getText(), QEL::kEncodingUtf8).str(),
                        1, deviceName);
    if (QEL::IAlertBox* box = QEL::createAlertBox()) {
      box->setMessage(QEL::String(notice.c_str(), QEL::kEncodingUtf8).object(), UpdaterAlert::kNotice);
      box->run();
      box->release();
    }
    // The pool may have gone while the notice was up (the program quits).
    // A quit taken meanwhile was let through because nothing ran yet: no
    // update may start behind it, with no window left to follow it.
    QEL::IGUI* gui = QELGetGUI();
    const bool quitting = gui != nullptr && gui->isQuitting(QEL::IGUI::kLoopEnding);
    if (pool_ != nullptr && !quitting) {
      auto* task = new FirmwareUpdateTask(asObserver(), busDevice);
      queued = pool_->schedule(task);
      task->release();
      running_ += queued ? 1 : 0;
    }
  }
  if (!queued) {
    forgetUpdate(busDevice);
  }
  busDevice->release();
  if (queued) {
    deferSignal(new QEL::Message(kUpdatesChanged));
  }
  return queued;
}

void SimpleFirmwareUpdater::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (QEL::isMessageName(*message, "beginUpdate")) {
    beginProgress(deviceNameOf(message->getArg(0)));
  } else if (QEL::isMessageName(*message, "updateProgress")) {
    const QEL::VariantRecord& argument = message->getArg(0);
    QEL::IUnknown* object = argument.valueType() == QEL::VariantRecord::kObject ? argument.object : nullptr;
    auto* carried = dynamic_cast<FirmwareProgressArgument*>(QEL::castObject<QEL::MessageArgument>(object));
    if (carried != nullptr && carried->tag == FirmwareProgressArgument::kTag) {
      updateProgress(carried->progress);
    }
  } else if (QEL::isMessageName(*message, "endUpdate")) {
    const QEL::VariantRecord& device = message->getArg(1);
    // The device may be asked for again (its versions are read afresh) as
    // soon as its update has ended, also while the result is up.
    forgetUpdate(QEL::castObject<BusDevice>(device.valueType() == QEL::VariantRecord::kObject ? device.object
                                                                                              : nullptr));
    deferSignal(new QEL::Message(kUpdatesChanged));
    const QEL::VariantRecord& code = message->getArg(0);
    endProgress(code.valueType() == QEL::VariantRecord::kInt ? static_cast<int32_t>(code.intValue)
                                                              : Host::kResultUpdateFailed,
                deviceNameOf(device));
    running_ = running_ > 0 ? running_ - 1 : 0;
    if (quitWaiting_ && running_ == 0) {
      quitWaiting_ = false;
      quitAfterResults_ = true;
      quitOnceResultsShown();
    }
  } else if (QEL::isMessageName(*message, "quitAfterUpdate")) {
    if (QEL::Application* application = QEL::Application::getApplication()) {
      application->quit();
    }
  } else {
    FirmwareUpdaterBase::notify(subject, message);
  }
}

void SimpleFirmwareUpdater::resultsShown() { quitOnceResultsShown(); }

void SimpleFirmwareUpdater::quitOnceResultsShown() {
  // The quit would take the result's alert down unseen: a failure among
  // them is what the user most needs to know before the program goes.
  if (!quitAfterResults_ || isShowingResults()) {
    return;
  }
  quitAfterResults_ = false;
  QEL::post(asObserver(), 0, "quitAfterUpdate");
}

bool SimpleFirmwareUpdater::canTerminate() {
  if (running_ == 0) {
    return FirmwareUpdaterBase::canTerminate();
  }
  if (!quitWaiting_) {
    quitWaiting_ = true;
    tellQuitWaits();
  }
  return false;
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
