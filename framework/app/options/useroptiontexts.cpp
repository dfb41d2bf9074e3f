/*
 * Keeps one localized constant per option text, all under the same scope, and hands them out
 * through free functions that return the text by value.
 */
#include "app/options/useroptiontexts.h"

#include "foundation/text/localizedstring.h"

namespace QEL::UserOptionTexts {

namespace {

constexpr const char* kScope = "UserOption";

const LocalizedString kOptions(kScope, "Options");
const LocalizedString kGeneral(kScope, "General");
// Declared for the application's own option pages.
[[maybe_unused]] const LocalizedString kLocations(kScope, "Locations");
[[maybe_unused]] const LocalizedString kAdvanced(kScope, "Advanced");
[[maybe_unused]] const LocalizedString kPreferences(kScope, "Preferences");
const LocalizedString kImport(kScope, "Import");
const LocalizedString kExport(kScope, "Export");
const LocalizedString kExportAsText(kScope, "Export as Text");
const LocalizedString kKeyboardShortcuts(kScope, "Keyboard Shortcuts");
// revertQuestion() passes nothing for %(1), so the caller has to put the scheme's name there. The
// quotes around the placeholder already belong to the text and must not be added again.
const LocalizedString kRevertQuestion(kScope, "Do you want to revert the keyboard mapping scheme to \"%(1)\"?");

}  // namespace

String options() { return kOptions.getText(); }
String general() { return kGeneral.getText(); }
String keyboardShortcuts() { return kKeyboardShortcuts.getText(); }
String importText() { return kImport.getText(); }
String exportText() { return kExport.getText(); }
String exportAsText() { return kExportAsText.getText(); }
String revertQuestion() { return kRevertQuestion.getText(); }

}  // namespace QEL::UserOptionTexts
