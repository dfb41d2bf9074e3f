// FormatterRegistrar: a static record that makes one kind of named
// formatter, and the process-wide list of them.
#pragma once

#include "foundation/base/vector.h"

namespace QEL {

class Formatter;

class FormatterRegistrar {
 public:
  // Makes a new formatter with one reference that carries the given name,
  // or null when there is no memory.
  using CreateFunction = Formatter* (*)(const char* name);

  constexpr FormatterRegistrar(const char* registeredName, CreateFunction maker)
      : name(registeredName), createFunction(maker) {}
  FormatterRegistrar(const FormatterRegistrar&) = delete;
  FormatterRegistrar& operator=(const FormatterRegistrar&) = delete;

  // A new formatter carrying this registrar's name (one reference, the
  // caller's), or null.
  Formatter* create() const { return createFunction(name); }
  const char* getName() const { return name; }

 private:
  const char* name;
  CreateFunction createFunction;
};

// The registrars in registration order (elements are FormatterRegistrar*),
// made on first use.
Vector<Pointer>& getFormatterRegistrars();

// Appends the registrar; a registrar that cannot be added for want of
// memory is left out without a message. Answers whether it was added.
bool addFormatterRegistrar(FormatterRegistrar& registrar);

// The first registrar in registration order whose name equals name
// exactly, or null.
const FormatterRegistrar* findFormatterRegistrar(const char* name);

}  // namespace QEL
