// The message behind ISignalHandler::changed: the id "changed" and no
// arguments, so a subject can announce a change without building a message.
#pragma once

#include "qel/observer.h"
#include "qel/refcountedobject.h"

namespace QEL {

class ChangedMessage final : public RefCountedObject<IMessage, kNoInterface> {
 public:
  // One reference, held by the caller.
  static ChangedMessage* create();

  const char* getID() const override;
  int getArgCount() const override;
  const VariantRecord& getArg(int index) const override;

 private:
  ChangedMessage() = default;
  ~ChangedMessage() override = default;
};

}  // namespace QEL
