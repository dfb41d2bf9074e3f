/*
 * Defines the application's message texts as constants, each pairing a scope with its English
 * wording. The texts carry two kinds of placeholder that are filled by separate steps: %(1) takes
 * an argument through formatting, as formatText does, while $APPNAME is replaced by variable
 * expansion, as expandTextVariables does.
 */
#include "app/application/applicationtexts.h"

namespace QEL::ApplicationTexts {

namespace {
constexpr const char* kScope = "Application";
constexpr const char* kProgressScope = "MultiProgress";
}  // namespace

const LocalizedString welcome(kScope, "Welcome to %(1)!");
const LocalizedString themeFailed(kScope, "Failed to load application theme!");
const LocalizedString scanningPlugIns(kScope, "Scanning Plug-Ins...");
const LocalizedString alreadyRunning(kScope, "An instance of $APPNAME is already running.");
const LocalizedString restartQuestion(kScope, "Do you want to restart $APPNAME now?");
// Carries both placeholders, so showing it takes both steps: %(1) names the place the settings
// could not be written to.
const LocalizedString settingsNotSaved(kScope,
                                       "$APPNAME could not save its settings to %(1). What changed in them in this "
                                       "session, such as accepted terms, is lost.");
const LocalizedString cannotOpen(kScope, "$APPNAME could not open %(1).");

// Declared for the translators; the operations of this program do not show them.
[[maybe_unused]] static const LocalizedString scanningScripts(kScope, "Scanning Scripts...");
[[maybe_unused]] static const LocalizedString scanningLanguages(kScope, "Scanning Languages...");
[[maybe_unused]] static const LocalizedString cannotShutDown(kScope, "$APPNAME can not shutdown right now!");
[[maybe_unused]] static const LocalizedString restartForChanges(kScope,
                                                                 "Please restart $APPNAME for the changes to take effect.");
// The only text in the second scope, and the only one with two numbered arguments.
[[maybe_unused]] static const LocalizedString stepOf(kProgressScope, "Step %(1) of %(2)");

}  // namespace QEL::ApplicationTexts
