// Small helpers that the application's dialogs share: the dialog runner of
// the GUI library, the one-argument text formatting and the expansion of
// "$NAME" text variables through the application's string table.
#pragma once

#include "foundation/text/string.h"
#include "qel/dialogs.h"

namespace QEL {

class Variant;

// The dialog runner's style for the application's own dialogs.
constexpr int kApplicationDialogStyle = 66;

// A new dialog runner (one reference), or null when the class cannot be made.
IDialogRunner* createDialogRunner();

// The format with "%(1)" replaced by the text.
String formatText(const String& format, const String& argument);

// The text with the string table's variables ($APPNAME ...) replaced; without
// a table that knows variables, $APPNAME stands for the root's title (or name).
String expandTextVariables(const String& text);

}  // namespace QEL
