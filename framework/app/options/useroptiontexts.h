// The user-visible texts of the option pages (scope "UserOption"),
// translated at their first use.
#pragma once

#include "foundation/text/string.h"

namespace QEL::UserOptionTexts {

String options();        // "Options", the options manager's title
String general();        // "General", the group of the keyboard pages
String keyboardShortcuts();
String importText();     // "Import"
String exportText();     // "Export"
String exportAsText();   // "Export as Text"
// "Do you want to revert the keyboard mapping scheme to "%(1)"?"
String revertQuestion();

}  // namespace QEL::UserOptionTexts
