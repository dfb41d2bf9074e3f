// Message: a named notification with up to eight arguments, sent to
// observers, posted to the main thread, or carrying a script call.
#pragma once

#include <cstdint>

#include "foundation/text/mutablecstring.h"
#include "foundation/object/object.h"
#include "foundation/text/variant.h"

namespace QEL {

class Message : public Object, public IMessage {
  QEL_DECLARE_CLASS(Message)
 public:
  static constexpr int kMaxArguments = 8;

  Message() = default;
  // The id is copied: a message may outlive the text it was named with.
  explicit Message(const MutableCString& id);
  Message(const MutableCString& id, const Variant& arg0);
  Message(const MutableCString& id, const Variant& arg0, const Variant& arg1);
  Message(const MutableCString& id, const Variant& arg0, const Variant& arg1, const Variant& arg2,
          const Variant& arg3);
  // Copies the id and the first eight arguments of any message.
  explicit Message(const IMessage& source);
  Message(const Message& other);

  // IUnknown: IMessage shares the object's one count.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IMessage
  const char* getID() const override { return id.str(); }
  int getArgCount() const override { return argCount; }
  // A process-wide empty value for an index out of range.
  const Variant& getArg(int index) const override;

  Object* clone() const override { return new Message(*this); }

  // Script: "id", "argCount", "getArg", "getArgCount".
  bool getProperty(Variant& value, const MutableCString& name) const override;
  bool setProperty(const MutableCString& name, const Variant& value) override;
  bool invokeMethod(Variant& result, IMessage& call) override;

  IMessage* asMessage() { return this; }

 protected:
  ~Message() override = default;

 private:
  // Sets the next argument to an owning copy of value.
  void appendArgument(const VariantRecord& value);

  MutableCString id;
  int32_t argCount = 0;
  Variant arguments[kMaxArguments];
};

// The class record of objects that travel as message arguments. It cannot be
// created by name and is not entered into the class registry.
class MessageArgument : public Object {
  QEL_DECLARE_CLASS(MessageArgument)
 protected:
  ~MessageArgument() override = default;
};

// Whether the message's id is the identifier's text (compared by text, not by address).
bool isMessageID(const IMessage& message, const MutableCString& identifier);
bool isMessageName(const IMessage& message, const char* name);

// Hands the message to the signal handler, which takes over its first
// reference and calls the target's notify on the main thread after delay
// milliseconds (-1: at the next idle pass). Safe from any thread. A null
// target or message is not posted; the message is released.
void post(IObserver* target, Message* message, int32_t delay = 0);

// Makes a message of the id and arguments (none, one, two or four) and posts it.
template <class... Arguments>
void post(IObserver* target, int32_t delay, const MutableCString& id, const Arguments&... arguments) {
  post(target, new Message(id, arguments...), delay);
}

}  // namespace QEL
