/*
 * Defines the updater's messages as constants that each pair a scope name with an English text,
 * some with %(n) slots for values known only at run time. The header has to come first: its extern
 * declarations give these const objects external linkage, which they would otherwise lack, leaving
 * other users of the header with unresolved symbols.
 */
#include "updater/updatertexts.h"

namespace Gearbay::UpdaterTexts {

namespace {
constexpr const char* kScope = "ZU";
constexpr const char* kProgressScope = "MultiProgress";
}  // namespace

// With "Pellor I/O" for %(1) this gives the exact question the audio interface benchmark answers
// with yes, so a rewording must be made there too.
const QEL::LocalizedString confirmQuestion(kScope, "Do you want to update the firmware of %(1)?");
const QEL::LocalizedString installedVersion(kScope, "Installed version:");
const QEL::LocalizedString newVersion(kScope, "New version:");
// The same benchmark knows this notice by its opening words, "The update process may take", and
// goes on waiting for the result while it is the latest alert.
const QEL::LocalizedString updateNotice(
    kScope, "The update process may take several minutes.\nPlease do not turn off the %(1) until prompted.");
const QEL::LocalizedString dialogTitle(kScope, "Device Firmware Update");
const QEL::LocalizedString dialogDetail(kScope, "Please do not turn off or disconnect the device!");
const QEL::LocalizedString working(kScope, "Working on firmware update...");
const QEL::LocalizedString quitsAfterUpdate(kScope, "$APPNAME quits when the update has ended.");
const QEL::LocalizedString stepOf(kProgressScope, "Step %(1) of %(2)");

// Compared there for full equality, final period included, to decide that an update succeeded.
const QEL::LocalizedString succeeded(kScope, "The firmware has been updated successfully.");
const QEL::LocalizedString powerCycleHint(kScope, "Please turn your device off and then on again.");
const QEL::LocalizedString thunderboltHint(
    kScope,
    "Please power off and disconnect any Thunderbolt and power cables from your device for 10 seconds, then "
    "reconnect Thunderbolt and power cables before turning back on.");
const QEL::LocalizedString replugUsbHint(kScope, "Please disconnect, then connect the USB cable.");
const QEL::LocalizedString couldNotConnect(kScope, "Could not connect to the device.");
// The two literals join into one string, so the space before the break keeps "the" and "device"
// apart.
const QEL::LocalizedString blockedByApplication(
    kScope,
    "Another application blocked the firmware update. Please close all other applications and restart the "
    "device before performing the update.");
const QEL::LocalizedString notSuccessful(kScope, "The firmware update has not been successful.");
const QEL::LocalizedString restartAndRetryHint(kScope, "Please restart your device and retry to update.");
const QEL::LocalizedString driverInstalling(
    kScope, "Please wait for the device driver installation to finish, then re-plug the device and try again.");
const QEL::LocalizedString reselectHint(kScope, "Please reselect the device and try again.");
const QEL::LocalizedString midiPortMissing(kScope, "The MIDI port of the device could not be found.");
const QEL::LocalizedString multipleDevices(
    kScope, "Multiple devices of same type connected. Please disconnect all but one to update the firmware.");
const QEL::LocalizedString failedWithCode(kScope, "The firmware update failed with error code %(1).");

}  // namespace Gearbay::UpdaterTexts
