// FormatterBase: the reference-counted named formatter that every formatter
// of the registrars derives from. On its own it formats nothing ("System.TimeAgo"
// and "System.TimeAhead" are plain ones).
#pragma once

#include "foundation/formatters/formatter.h"
#include "foundation/object/refcounted.h"

namespace QEL {

class FormatterBase : public RefCounted, public Formatter {
 public:
  // name: the registrar's text, which outlives the formatter.
  explicit FormatterBase(const char* registeredName) : name(registeredName) {}

  // IUnknown: answers Formatter and IUnknown, sharing the one count.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  int getFlags() const override { return 0; }
  bool print(String&, const Variant&) const override { return false; }
  bool scan(Variant&, const String&) const override { return false; }
  const char* getName() const override { return name; }

 protected:
  ~FormatterBase() override = default;

 private:
  const char* const name;
};

}  // namespace QEL
