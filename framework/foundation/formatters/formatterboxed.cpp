/*
 * Wraps a formatter in an Object so that scripts can call it. The box keeps one reference to the
 * wrapped formatter and forwards the Formatter calls to it, with neutral answers when it wraps
 * nothing. invokeMethod turns script arguments into the types print and scan take, and their
 * output into a script result.
 */
#include "foundation/formatters/formatterboxed.h"

#include <cstring>

#include "foundation/text/string.h"
#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(Boxed::Formatter, Object, "Formatter");

namespace {

const MethodRow boxedFormatterMethods[] = {
    {"print", "value: variant", "string"},
    {"scan", "value: string", "variant"},
    {nullptr, nullptr, nullptr},
};

[[maybe_unused]] const bool boxedFormatterMethodsSet =
    (Boxed::Formatter::metaClass.setMethodTable(boxedFormatterMethods), true);

// A script argument as a Variant that borrows what it holds: the message
// keeps its own reference for the length of the call.
Variant borrowedArgument(const IMessage& call, int index) {
  // The copy takes the record's bits without a reference of its own, so it must not outlive the
  // call.
  Variant argument;
  static_cast<VariantRecord&>(argument) = call.getArg(index);
  argument.type &= static_cast<uint16_t>(~VariantRecord::kShared);
  return argument;
}

}  // namespace

namespace Boxed {

Formatter::Formatter(::QEL::Formatter* formatter) : wrapped(formatter) {
  if (wrapped != nullptr) {
    wrapped->retain();
  }
}

// Both boxes share one wrapped formatter, and the copy retains it so that each destructor has a
// reference to release.
Formatter::Formatter(const Formatter& other) : Object(other), ::QEL::Formatter(), wrapped(other.wrapped) {
  if (wrapped != nullptr) {
    wrapped->retain();
  }
}

Formatter::~Formatter() {
  if (wrapped != nullptr) {
    wrapped->release();
  }
}

tresult Formatter::queryInterface(const ::QEL::UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  // The box answers for Formatter itself, so callers go through its null checks and do not get the
  // wrapped object.
  if (interfaceId == ::QEL::Formatter::iid) {
    *obj = static_cast<::QEL::Formatter*>(this);
    retain();
    return kResultOk;
  }
  // The wrapped formatter is asked last, and so only for interfaces that the box does not have.
  if (Object::queryInterface(interfaceId, obj) == kResultOk) {
    return kResultOk;
  }
  // A wrapped formatter that claims success but hands out nothing has not
  // answered.
  if (wrapped != nullptr && wrapped->queryInterface(interfaceId, obj) == kResultOk && *obj != nullptr) {
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

int Formatter::getFlags() const { return wrapped != nullptr ? wrapped->getFlags() : 0; }

bool Formatter::print(::QEL::String& text, const ::QEL::Variant& value) const {
  return wrapped != nullptr && wrapped->print(text, value);
}

bool Formatter::scan(::QEL::Variant& value, const ::QEL::String& text) const {
  return wrapped != nullptr && wrapped->scan(value, text);
}

// The name is null when nothing is wrapped, so callers must test it before using it as a string.
const char* Formatter::getName() const { return wrapped != nullptr ? wrapped->getName() : nullptr; }

bool Formatter::invokeMethod(::QEL::Variant& result, IMessage& call) {
  const char* method = call.getID();
  if (std::strcmp(method, "print") == 0) {
    if (wrapped == nullptr) {
      return false;
    }
    ::QEL::String text;
    // The outcome of print is not passed on: when it returns false, text is still empty and the
    // script receives an empty string.
    wrapped->print(text, borrowedArgument(call, 0));
    result.setString(text);
    return true;
  }
  if (std::strcmp(method, "scan") == 0) {
    if (wrapped == nullptr) {
      return false;
    }
    ::QEL::String text;
    borrowedArgument(call, 0).toText(text);
    ::QEL::Variant scanned;
    // A failed scan likewise gives the script the untouched, empty Variant.
    wrapped->scan(scanned, text);
    result = scanned;
    // scanned ends with this block, so result is shared before that happens.
    result.share();
    return true;
  }
  return Object::invokeMethod(result, call);
}

}  // namespace Boxed

}  // namespace QEL
