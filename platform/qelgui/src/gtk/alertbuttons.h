// The buttons of an alert box by its kind, and what closing it answers.
#pragma once

#include <vector>

namespace QEL {

struct PresenterRequest;

struct AlertButton {
  const char* name;   // the widget's name
  const char* title;  // what it says
  int result;         // AlertResult
};

std::vector<AlertButton> alertButtonsOf(const PresenterRequest& request);
// Closing the box by its frame: a message is read (kOk), a question is
// cancelled (a yes-or-no question answered no), never agreed to.
int alertClosedResult(const PresenterRequest& request);
// The themed icon an alert shows beside its text.
const char* alertIconName(const PresenterRequest& request);

}  // namespace QEL
