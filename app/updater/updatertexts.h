// The firmware updater's user-visible texts (scope "ZU").
#pragma once

#include "foundation/text/localizedstring.h"

namespace Gearbay::UpdaterTexts {

extern const QEL::LocalizedString confirmQuestion;  // %(1): the device's name
extern const QEL::LocalizedString installedVersion;
extern const QEL::LocalizedString newVersion;
extern const QEL::LocalizedString updateNotice;     // %(1): the device's name
extern const QEL::LocalizedString dialogTitle;
extern const QEL::LocalizedString dialogDetail;
extern const QEL::LocalizedString working;
// Shown in the progress dialog once the program was asked to quit.
extern const QEL::LocalizedString quitsAfterUpdate;
// The framework's step text of progress dialogs: %(1) of %(2).
extern const QEL::LocalizedString stepOf;

extern const QEL::LocalizedString succeeded;
extern const QEL::LocalizedString powerCycleHint;
extern const QEL::LocalizedString thunderboltHint;
extern const QEL::LocalizedString replugUsbHint;
extern const QEL::LocalizedString couldNotConnect;
extern const QEL::LocalizedString blockedByApplication;
extern const QEL::LocalizedString notSuccessful;
extern const QEL::LocalizedString restartAndRetryHint;
extern const QEL::LocalizedString driverInstalling;
extern const QEL::LocalizedString reselectHint;
extern const QEL::LocalizedString midiPortMissing;
extern const QEL::LocalizedString multipleDevices;
extern const QEL::LocalizedString failedWithCode;  // %(1): the code

}  // namespace Gearbay::UpdaterTexts
