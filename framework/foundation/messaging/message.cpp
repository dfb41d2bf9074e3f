/*
 * Builds messages that own their id and arguments, answers scripts about them and hands them over
 * for delivery. The constructors pass each argument through appendArgument, which fills the slot
 * at argCount and moves the count on, so the slots below argCount are the ones in use. getArg
 * checks against that count, and a script's call reaches it through invokeMethod with an index
 * made by scriptIndex. post uses up the caller's reference whether or not there is a target.
 */
#include "foundation/messaging/message.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/text/string.h"
#include "qel/system.h"

namespace QEL {

namespace {

// Only describes the methods; the calls are dispatched by invokeMethod, whose string comparisons
// must use the same names.
const MethodRow messageMethods[] = {
    {"getArg", "index: int", "variant"},
    {"getArgCount", nullptr, "int"},
    {nullptr, nullptr, nullptr},
};

const PropertyRow messageProperties[] = {
    {"id", PropertyType::kString, nullptr, nullptr},
    {"argCount", PropertyType::kInt | PropertyType::kReadOnly, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The argument index a script passes: integers as they are, doubles
// truncated, anything else 0. Values no int can hold give -1, which selects
// nothing, rather than wrapping round to some argument that exists.
int scriptIndex(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kInt:
      // The range is tested before the cast: 4294967296 would otherwise typically wrap to 0 and
      // select the first argument.
      return value.intValue >= INT_MIN && value.intValue <= INT_MAX ? static_cast<int>(value.intValue) : -1;
    case VariantRecord::kFloat: {
      // Truncating comes before the range test, so 2147483647.5 still passes as INT_MAX and -0.5
      // becomes index 0. The test must precede the cast, which is undefined for a double that no
      // int can hold.
      const double truncated = std::trunc(value.floatValue);
      return std::isfinite(truncated) && truncated >= INT_MIN && truncated <= INT_MAX ? static_cast<int>(truncated)
                                                                                      : -1;
    }
    default:
      return 0;
  }
}

}  // namespace

QEL_DEFINE_CLASS(Message, Object, nullptr);

namespace {
// Stands below the class definition because the statics of one file are initialised from top to
// bottom, and the lambda writes into metaClass. The bool exists only to run it.
[[maybe_unused]] const bool messageTablesSet = [] {
  Message::metaClass.setPropertyTable(messageProperties);
  Message::metaClass.setMethodTable(messageMethods);
  return true;
}();
}  // namespace

MetaClass MessageArgument::metaClass(&Object::metaClass, nullptr, "MessageArgument");

Message::Message(const MutableCString& messageId) : id(messageId) {}

Message::Message(const MutableCString& messageId, const Variant& arg0) : id(messageId) {
  appendArgument(arg0);
}

Message::Message(const MutableCString& messageId, const Variant& arg0, const Variant& arg1) : id(messageId) {
  appendArgument(arg0);
  appendArgument(arg1);
}

Message::Message(const MutableCString& messageId, const Variant& arg0, const Variant& arg1, const Variant& arg2,
                 const Variant& arg3)
    : id(messageId) {
  appendArgument(arg0);
  appendArgument(arg1);
  appendArgument(arg2);
  appendArgument(arg3);
}

Message::Message(const IMessage& source) {
  // The source may borrow its id from a text that dies with it; assigning a
  // borrowing value gives this message a buffer of its own.
  id = MutableCString(source.getID());
  const int count = source.getArgCount();
  // The source may be any IMessage and hold more than eight arguments; appendArgument does not
  // check, so the limit has to be kept here.
  for (int index = 0; index < count && index < kMaxArguments; ++index) {
    appendArgument(source.getArg(index));
  }
}

// argCount is deliberately not copied: it starts at 0 and appendArgument counts it up again,
// filling the slots from the first.
Message::Message(const Message& other) : Object(other), IMessage(), id(other.id) {
  for (int index = 0; index < other.argCount; ++index) {
    appendArgument(other.arguments[index]);
  }
}

// Every argument owns its string or object, also when the sender's value only
// borrowed it: a posted message outlives the sender's stack.
void Message::appendArgument(const VariantRecord& value) {
  // There is no bounds check, so callers must not append more than kMaxArguments values.
  Variant& argument = arguments[argCount++];
  argument.clear();
  // Without kShared the slot at first only borrows the sender's string or object; share() then
  // makes it an owner. Copying intValue for every type relies on the payload fields sharing
  // storage.
  argument.type = static_cast<uint16_t>(value.type & ~VariantRecord::kShared);
  argument.intValue = value.intValue;
  argument.share();
}

tresult Message::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IMessage::iid) {
    // The caller receives a reference of its own and has to release it.
    retain();
    *obj = static_cast<IMessage*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

const Variant& Message::getArg(int index) const {
  static const Variant empty;
  return index >= 0 && index < argCount ? arguments[index] : empty;
}

bool Message::getProperty(Variant& value, const MutableCString& name) const {
  if (name == "id") {
    value.setString(String(id.str(), kEncodingAscii));
    return true;
  }
  if (name == "argCount") {
    value.setInt(argCount);
    return true;
  }
  return Object::getProperty(value, name);
}

bool Message::setProperty(const MutableCString& name, const Variant& value) {
  if (name == "id") {
    String text;
    id = MutableCString::fromString(value.toString(text), kEncodingAscii);
    return true;
  }
  return Object::setProperty(name, value);
}

// Two messages are involved: the method name and index come from call, the answer from this one. A
// null id is read as "", which matches neither name and goes to the base class.
bool Message::invokeMethod(Variant& result, IMessage& call) {
  const char* method = call.getID() != nullptr ? call.getID() : "";
  if (std::strcmp(method, "getArg") == 0) {
    result.assign(getArg(scriptIndex(call.getArg(0))));
    return true;
  }
  if (std::strcmp(method, "getArgCount") == 0) {
    result.setInt(argCount);
    return true;
  }
  return Object::invokeMethod(result, call);
}

bool isMessageName(const IMessage& message, const char* name) {
  const char* messageId = message.getID();
  // Null counts as empty on both sides, so a message without an id matches a null name as well as
  // "".
  return std::strcmp(messageId != nullptr ? messageId : "", name != nullptr ? name : "") == 0;
}

bool isMessageID(const IMessage& message, const MutableCString& identifier) {
  return isMessageName(message, identifier.str());
}

void post(IObserver* target, Message* message, int32_t delay) {
  if (message == nullptr) {
    return;
  }
  if (target == nullptr) {
    // Keeps a message made just for this call from leaking when nobody is there to receive it.
    message->release();
    return;
  }
  QELGetSignalHandler()->post(target, message->asMessage(), delay);
}

}  // namespace QEL
