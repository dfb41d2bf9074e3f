// A message that is only a name, for the signals the library sends itself.
#pragma once

#include <string>

#include "qel/observer.h"
#include "qel/refcountedobject.h"

namespace QEL {

class NamedMessage final : public RefCountedObject<IMessage> {
 public:
  static NamedMessage* create(const char* id) { return new NamedMessage(id); }

  const char* getID() const override { return id_.c_str(); }
  int getArgCount() const override { return 0; }
  const VariantRecord& getArg(int) const override {
    static const VariantRecord empty;
    return empty;
  }

 private:
  explicit NamedMessage(const char* id) : id_(id) {}
  std::string id_;
};

}  // namespace QEL
