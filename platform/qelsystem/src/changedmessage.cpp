#include "changedmessage.h"

namespace QEL {

ChangedMessage* ChangedMessage::create() {
  return new ChangedMessage();
}

tresult ChangedMessage::queryInterface(const UID& interfaceID, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (interfaceID == kIUnknownUID || interfaceID == IMessage::iid) {
    retain();
    *obj = static_cast<IMessage*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32_t ChangedMessage::retain() {
  return count_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t ChangedMessage::release() {
  const uint32_t remaining = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) {
    delete this;
  }
  return remaining;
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
