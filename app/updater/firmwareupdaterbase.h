// FirmwareUpdaterBase: what the user sees of a firmware update - the
// confirmation question, the modal progress dialog fed by the update's
// reports, and the message box with the result.
//
// The dialog's run and close are posted messages: whatever order they arrive
// in, a dialog is closed only while it runs, an update that ended before its
// dialog ran never runs it, and every result reaches the user, also when no
// dialog could be made.
#pragma once

#include <cstdint>
#include <vector>

#include "app/components/component.h"
#include "foundation/text/string.h"
#include "hostinterfaces/firmwareprogress.h"

namespace QEL {
class IModalDialog;
class IProgressDialog;
}  // namespace QEL

namespace Gearbay {

class FirmwareUpdaterBase : public QEL::Component {
  QEL_DECLARE_CLASS(FirmwareUpdaterBase)

 public:
  explicit FirmwareUpdaterBase(const QEL::String& name = QEL::String());

  // The question with the versions the device told (empty ones are left
  // out); true when the user answers yes.
  virtual bool confirmUpdate(const QEL::String& deviceName, const QEL::String& installedVersion,
                             const QEL::String& newVersion);
  // The message box for the result code of the device's update, modal; an
  // error names the device (when its name is known).
  virtual void showResult(int32_t code, const QEL::String& deviceName);

  // An update of the device started: opens the progress dialog, titled
  // with the device's name (its run is posted).
  void beginProgress(const QEL::String& deviceName = QEL::String());
  void updateProgress(const Host::FirmwareProgress& progress);
  // The device's update ended with the code: closes its dialog, after which
  // the result is shown; without a dialog the result is shown at once.
  void endProgress(int32_t code, const QEL::String& deviceName = QEL::String());

  // "runProgressDialog", "closeProgressDialog".
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

  // The program was asked to quit and waits for the running update: the
  // progress dialog says so from now on.
  void tellQuitWaits();

  bool isProgressDialogOpen() const { return progressDialog != nullptr; }
  // A progress dialog or a result's alert is up (or its run is still to come).
  bool isShowingResults() const { return progressDialog != nullptr || resultsShowing_ > 0; }
  bool isProgressDialogRunning() const { return dialogRunning; }
  int32_t getResultCode() const { return resultCode; }

 protected:
  ~FirmwareUpdaterBase() override;

  // Called once no progress dialog and no result's alert is up any more.
  virtual void resultsShown() {}

 private:
  void openProgressDialog(const QEL::String& deviceName);
  void tellResult(int32_t code, const QEL::String& deviceName);
  void runProgressDialog();
  void releaseProgressDialog();
  QEL::String shownProgressText() const;

  struct Result {
    int32_t code;
    QEL::String deviceName;
  };

  QEL::IModalDialog* progressDialog = nullptr;
  QEL::IProgressDialog* progressView = nullptr;  // the same dialog
  int32_t resultCode = 0;
  QEL::String resultDevice;  // whose result resultCode is
  QEL::String nextDevice;    // whose dialog opens once the one up is done
  bool dialogRunning = false;
  // The update of the open dialog has ended; its result waits to be shown.
  bool dialogUpdateEnded = false;
  // The next update began while the dialog of the one before was still up.
  bool nextBeginPending = false;
  // Results of updates whose dialog never opened, shown after the open one's.
  std::vector<Result> laterResults;
  QEL::String progressText_;  // as the dialog shows it, without the quit's note
  bool quitWaits_ = false;
  int resultsShowing_ = 0;  // result alerts up, nested ones counted
};

}  // namespace Gearbay
