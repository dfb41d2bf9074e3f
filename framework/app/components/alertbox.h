// The framework's modal message box: made through the plug-in manager from
// the GUI library's alert box class.
#pragma once

#include "qel/dialogs.h"

namespace QEL {

class String;

// A new alert box (one reference), or null when the class cannot be made.
IAlertBox* createAlertBox();

// Shows the text as a plain message and waits until it is closed; shows
// nothing when no box can be made.
void showAlertMessage(const String& text);

// Asks the question (AlertKind::kYesNo ...) and answers the AlertResult;
// kCancel when no box can be made.
int askAlertQuestion(const String& text, int kind);

}  // namespace QEL
