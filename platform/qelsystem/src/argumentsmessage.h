// The message that brings a later start's command line to the running
// instance: argument 0 the mode, then one string per argument.
#pragma once

#include "instancechannel.h"
#include "qel/observer.h"
#include "qel/refcountedobject.h"

namespace QEL {

class ArgumentsMessage final : public RefCountedObject<IMessage, kNoInterface> {
 public:
  // One reference, held by the caller.
  static ArgumentsMessage* create(const InstanceArguments& arguments);

  const char* getID() const override;
  int getArgCount() const override;
  const VariantRecord& getArg(int index) const override;

 private:
  explicit ArgumentsMessage(const InstanceArguments& arguments);
  ~ArgumentsMessage() override;

  std::vector<VariantRecord> values_;
};

}  // namespace QEL
