/*
 * Runs modal alerts through a box created afresh for each call: the text is set, run waits for the
 * user, and the box is released. Without a box, both callers return early.
 */
#include "app/components/alertbox.h"

#include "foundation/text/string.h"
#include "qel/plugins.h"

namespace QEL {

IAlertBox* createAlertBox() {
  IPlugInManager* manager = QELGetPlugInManager();
  if (manager == nullptr) {
    return nullptr;
  }
  void* box = nullptr;
  if (manager->createInstance(kAlertBoxClass, IAlertBox::iid, &box) != kResultOk) {
    return nullptr;
  }
  return static_cast<IAlertBox*>(box);
}

void showAlertMessage(const String& text) {
  IAlertBox* box = createAlertBox();
  if (box == nullptr) {
    return;
  }
  box->setMessage(text.object(), AlertKind::kInformation);
  box->run();
  box->release();
}

int askAlertQuestion(const String& text, int kind) {
  IAlertBox* box = createAlertBox();
  if (box == nullptr) {
    return AlertResult::kCancel;
  }
  box->setQuestion(text.object(), kind);
  const int answer = box->run();
  // The answer was copied out first, since this release gives up the function's only reference.
  box->release();
  return answer;
}

}  // namespace QEL
