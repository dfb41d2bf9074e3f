/*
 * Answers from constants and keeps no state, so getArg returns the same static empty variant
 * whatever the index.
 */
#include "changedmessage.h"

namespace QEL {

ChangedMessage* ChangedMessage::create() {
  return new ChangedMessage();
}

const char* ChangedMessage::getID() const {
  return "changed";
}

int ChangedMessage::getArgCount() const {
  return 0;
}

const VariantRecord& ChangedMessage::getArg(int /*index*/) const {
  static const VariantRecord empty;
  return empty;
}

}  // namespace QEL
