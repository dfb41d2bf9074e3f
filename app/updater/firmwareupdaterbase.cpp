/*
 * Leads the user through a firmware update: a yes/no question, a modal progress dialog and an
 * alert with the result. beginProgress opens the dialog and posts its run, reports then refresh
 * its text and bar, and endProgress stores the result and posts the close. When the modal run
 * returns, the stored result is shown, followed by results queued meanwhile, and then the dialog
 * of an update that began in between is opened. The flags and the count of alerts keep this order
 * while modal loops let further calls in.
 */
#include "updater/firmwareupdaterbase.h"

#include "app/application/dialogsupport.h"
#include "app/components/alertbox.h"
#include "foundation/messaging/message.h"
#include "foundation/text/mutablecstring.h"
#include "qel/dialogs.h"
#include "qel/plugins.h"
#include "qel/progressdialog.h"
#include "qel/text.h"
#include "updater/firmwareresult.h"
#include "updater/updatertexts.h"

namespace Gearbay {

QEL_DEFINE_CLASS(FirmwareUpdaterBase, QEL::Component, nullptr);

namespace {

constexpr const char* kRunProgressDialog = "runProgressDialog";
constexpr const char* kCloseProgressDialog = "closeProgressDialog";
// The question's first button.
constexpr int kConfirmButton = 0;

std::string utf8Of(const QEL::String& text) {
  return QEL::MutableCString::fromString(text, QEL::kEncodingUtf8).str();
}

std::string utf8Of(const QEL::LocalizedString& text) { return utf8Of(text.getText()); }

QEL::String stringOf(const std::string& text) { return QEL::String(text.c_str(), QEL::kEncodingUtf8); }

// A non-null answer carries a reference that the caller has to release; a null object or an
// unsupported interface gives null.
template <class Interface>
Interface* queryOf(QEL::IUnknown* object) {
  void* answer = nullptr;
  if (object == nullptr || object->queryInterface(Interface::iid, &answer) != QEL::kResultOk) {
    return nullptr;
  }
  return static_cast<Interface*>(answer);
}

// The dialog's text for a report: the step with its name while the steps
// run, else the general line.
std::string progressText(const Host::FirmwareProgress& progress) {
  if (progress.phase != 1) {
    return utf8Of(UpdaterTexts::working);
  }
  // Steps count from 0 in the report and from 1 on screen: index 0 of 4 fills in 1 and 4.
  std::string text = utf8Of(UpdaterTexts::stepOf);
  // Widened: the device may report the last index there is.
  text = fillPlaceholder(text, 1, std::to_string(int64_t{progress.stepIndex} + 1));
  text = fillPlaceholder(text, 2, std::to_string(progress.stepCount));
  // The device's record may come without its terminating zero.
  const std::string name(progress.stepName, strnlen(progress.stepName, sizeof progress.stepName));
  if (!name.empty()) {
    text += ": " + name;
  }
  return text;
}

}  // namespace

FirmwareUpdaterBase::FirmwareUpdaterBase(const QEL::String& name) : Component(name) {}

FirmwareUpdaterBase::~FirmwareUpdaterBase() {
  forgetSignals();
  releaseProgressDialog();
}

bool FirmwareUpdaterBase::confirmUpdate(const QEL::String& deviceName, const QEL::String& installedVersion,
                                        const QEL::String& newVersion) {
  std::string text = fillPlaceholder(utf8Of(UpdaterTexts::confirmQuestion), 1, utf8Of(deviceName));
  const std::string installed = utf8Of(installedVersion);
  const std::string available = utf8Of(newVersion);
  if (!installed.empty() || !available.empty()) {
    text += "\n\n";
    if (!installed.empty()) {
      text += utf8Of(UpdaterTexts::installedVersion) + " " + installed + "\n";
    }
    if (!available.empty()) {
      text += utf8Of(UpdaterTexts::newVersion) + " " + available + "\n";
    }
  }
  QEL::IAlertBox* box = QEL::createAlertBox();
  // Without a box nobody has answered, and that counts as no.
  if (box == nullptr) {
    return false;
  }
  box->setQuestion(stringOf(text).object(), QEL::AlertKind::kYesNo);
  const bool confirmed = box->run() == kConfirmButton;
  box->release();
  return confirmed;
}

void FirmwareUpdaterBase::showResult(int32_t code, const QEL::String& deviceName) {
  FirmwareResultMessage message = firmwareResultMessage(code);
  // With several devices on the list the user must know which one failed.
  const std::string name = utf8Of(deviceName);
  if (message.kind == UpdaterAlert::kError && !name.empty()) {
    message.text = name + ": " + message.text;
  }
  QEL::IAlertBox* box = QEL::createAlertBox();
  if (box == nullptr) {
    return;
  }
  box->setMessage(stringOf(message.text).object(), message.kind);
  box->run();
  box->release();
}

void FirmwareUpdaterBase::beginProgress(const QEL::String& deviceName) {
  // While the open dialog's update still runs, another begin changes nothing; it is remembered
  // only once that update's end has come in.
  if (progressDialog != nullptr) {
    if (dialogUpdateEnded) {
      // The dialog still up belongs to the update before: this one gets its
      // own once that result has been shown.
      nextBeginPending = true;
      nextDevice = deviceName;
    }
    return;
  }
  openProgressDialog(deviceName);
}

void FirmwareUpdaterBase::openProgressDialog(const QEL::String& deviceName) {
  QEL::IPlugInManager* plugIns = QELGetPlugInManager();
  void* made = nullptr;
  // A failure here or in the query below leaves both dialog pointers null, so endProgress shows
  // the result at once.
  if (plugIns == nullptr ||
      plugIns->createInstance(QEL::kProgressDialogClass, QEL::IProgressDialog::iid, &made) != QEL::kResultOk ||
      made == nullptr) {
    return;
  }
  auto* view = static_cast<QEL::IProgressDialog*>(made);
  // The same object under a second interface, with a second reference: releaseProgressDialog gives
  // back both.
  auto* modal = queryOf<QEL::IModalDialog>(view);
  if (modal == nullptr) {
    view->release();
    return;
  }
  if (auto* detail = queryOf<QEL::IProgressDetail>(view)) {
    detail->setDetail(UpdaterTexts::dialogDetail.getText().object());
    detail->release();
  }
  std::string title = utf8Of(UpdaterTexts::dialogTitle);
  if (const std::string name = utf8Of(deviceName); !name.empty()) {
    title += " - " + name;
  }
  view->setTitle(stringOf(title).object());
  progressText_ = UpdaterTexts::working.getText();
  view->setText(shownProgressText().object());
  view->setMode(0);
  progressView = view;
  progressDialog = modal;
  dialogUpdateEnded = false;
  // Posted, as running it here would hold beginProgress's caller until the dialog closed.
  QEL::post(asObserver(), 1, kRunProgressDialog);
}

void FirmwareUpdaterBase::updateProgress(const Host::FirmwareProgress& progress) {
  if (progressView == nullptr || dialogUpdateEnded) {
    return;
  }
  progressText_ = stringOf(progressText(progress));
  progressView->setText(shownProgressText().object());
  QEL::ProgressValue value;
  // A negative amount, say -0.5, switches the bar to indeterminate; 0 still counts as a value.
  if (progress.progress >= 0.0f) {
    value.value = progress.progress;
  } else {
    value.value = -1.0;
    value.indeterminate = 1;
  }
  progressView->setProgress(value);
}

void FirmwareUpdaterBase::endProgress(int32_t code, const QEL::String& deviceName) {
  // Asked first, because with a begin waiting this end belongs to the waiting update, not to the
  // dialog that is up.
  if (nextBeginPending) {
    // Ended before its own dialog could open.
    nextBeginPending = false;
    laterResults.push_back({code, deviceName});
    return;
  }
  if (progressDialog == nullptr) {
    tellResult(code, deviceName);
    return;
  }
  // The open dialog's result is already stored and would be lost if overwritten, so this one
  // queues.
  if (dialogUpdateEnded) {
    laterResults.push_back({code, deviceName});
    return;
  }
  resultCode = code;
  resultDevice = deviceName;
  dialogUpdateEnded = true;
  // If the run message hasn't arrived yet, no close is needed: runProgressDialog finds the flag
  // set and skips the modal run.
  if (dialogRunning) {
    QEL::post(asObserver(), 1, kCloseProgressDialog);
  }
}

void FirmwareUpdaterBase::runProgressDialog() {
  if (progressDialog == nullptr || dialogRunning) {
    return;
  }
  if (!dialogUpdateEnded) {
    dialogRunning = true;
    // Blocks until the dialog closes. Reports, endProgress and the close message come in during
    // this call, so dialogUpdateEnded may have changed once it returns.
    progressDialog->runModal();
    dialogRunning = false;
  }
  // A run the loop ended (the program quits) while the update still runs has
  // no result to show.
  const bool ended = dialogUpdateEnded;
  const int32_t code = resultCode;
  const QEL::String device = resultDevice;
  resultCode = 0;
  resultDevice = QEL::String();
  // Counted as shown until the last result is: a quit waiting for them
  // must not go between the dialog's end and the first alert.
  ++resultsShowing_;
  releaseProgressDialog();
  if (ended) {
    showResult(code, device);
  }
  std::vector<Result> pending;
  // Swapped out because endProgress can add to laterResults while an alert is up, which would
  // upset a loop over the member itself.
  pending.swap(laterResults);
  for (const Result& later : pending) {
    showResult(later.code, later.deviceName);
  }
  if (nextBeginPending) {
    nextBeginPending = false;
    const QEL::String next = nextDevice;
    nextDevice = QEL::String();
    openProgressDialog(next);
  }
  --resultsShowing_;
  // If the next dialog was opened above, isShowingResults stays true and resultsShown waits for
  // that one.
  if (!isShowingResults()) {
    resultsShown();
  }
}

void FirmwareUpdaterBase::tellResult(int32_t code, const QEL::String& deviceName) {
  // A count, since a result can be told while another alert is up: it goes 1, 2, 1, 0, and only
  // the 0 can trigger resultsShown.
  ++resultsShowing_;
  showResult(code, deviceName);
  --resultsShowing_;
  if (!isShowingResults()) {
    resultsShown();
  }
}

void FirmwareUpdaterBase::tellQuitWaits() {
  // Stays set from here on, so dialogs opened later carry the note as well.
  quitWaits_ = true;
  if (progressView != nullptr && !dialogUpdateEnded) {
    progressView->setText(shownProgressText().object());
  }
}

QEL::String FirmwareUpdaterBase::shownProgressText() const {
  if (!quitWaits_) {
    return progressText_;
  }
  // The note goes onto a copy; appended to progressText_ itself it would pile up with each
  // refresh.
  QEL::String text(progressText_);
  return text.append(QEL::String("\n")).append(QEL::expandTextVariables(UpdaterTexts::quitsAfterUpdate.getText()));
}

void FirmwareUpdaterBase::releaseProgressDialog() {
  dialogUpdateEnded = false;
  if (progressDialog != nullptr) {
    progressDialog->release();
    progressDialog = nullptr;
  }
  if (progressView != nullptr) {
    progressView->release();
    progressView = nullptr;
  }
}

void FirmwareUpdaterBase::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (QEL::isMessageName(*message, kRunProgressDialog)) {
    runProgressDialog();
  } else if (QEL::isMessageName(*message, kCloseProgressDialog)) {
    // A close can arrive late, after its dialog is gone and a new one runs; the new one's update
    // hasn't ended, so it stays open.
    if (progressDialog != nullptr && dialogRunning && dialogUpdateEnded) {
      progressDialog->close();
    }
  } else {
    Component::notify(subject, message);
  }
}

}  // namespace Gearbay
