/*
 * Answers enter and over by setting the session's drop effect to none, if there is one.
 */
#include "app/controls/nulldraghandler.h"

namespace QEL {

QEL_DEFINE_CLASS(NullDragHandler, DragHandler, nullptr);

bool NullDragHandler::dragOver(const DragEvent& event) {
  if (event.session != nullptr) {
    event.session->setDropEffect(IDragSession::kDropNone);
  }
  return true;
}

}  // namespace QEL
