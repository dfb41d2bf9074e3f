// The message behind ISignalHandler::changed: the id "changed" and no
// arguments, so a subject can announce a change without building a message.
#pragma once

#include <atomic>

#include "qel/observer.h"

namespace QEL {

class ChangedMessage final : public IMessage {
 public:
  // One reference, held by the caller.
  static ChangedMessage* create();

  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override;
  uint32_t release() override;

  const char* getID() const override;
  int getArgCount() const override;
  const VariantRecord& getArg(int index) const override;

 private:
  ChangedMessage() = default;
  ~ChangedMessage() = default;

  std::atomic<uint32_t> count_{1};
};

}  // namespace QEL
