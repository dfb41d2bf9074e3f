// Signal slots: bind one message id of one subject to a member function of
// a target object. A list owns its handlers.
#pragma once

#include <cstdint>
#include <new>

#include "foundation/text/mutablecstring.h"
#include "qel/observer.h"

namespace QEL {

class SignalSlotList;

// An observer registered with its subject while it is connected. It is not
// reference counted: its list owns it and destroys it.
class SignalSlot : public IObserver {
 public:
  SignalSlot(const SignalSlot&) = delete;
  SignalSlot& operator=(const SignalSlot&) = delete;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  // Forgets the subject on its "destroyed"; calls the bound member function
  // for the messages that pass the filter (an empty filter passes all).
  void notify(ISubject* subject, IMessage* message) override;

  // Unregisters when still registered; the subject need not be alive.
  virtual ~SignalSlot();

  // Calls the bound member function of the target with the message.
  virtual void call(IMessage& message) = 0;

  ISubject* getSubject() const { return subject; }
  const MutableCString& getFilter() const { return filter; }
  bool isRegistered() const { return (flags & kRegistered) != 0; }

 protected:
  SignalSlot(ISubject* observed, const MutableCString& messageFilter) : filter(messageFilter), subject(observed) {}

 private:
  friend class SignalSlotList;
  static constexpr uint32_t kRegistered = 1;

  SignalSlot* previous = nullptr;
  SignalSlot* next = nullptr;
  MutableCString filter;
  ISubject* subject;
  uint32_t flags = 0;
};

// The handler that calls a member function `void T::method(IMessage&)`.
template <class T>
class MemberSignalSlot final : public SignalSlot {
 public:
  using Method = void (T::*)(IMessage&);

  MemberSignalSlot(ISubject* observed, const MutableCString& messageFilter, T* receiver, Method bound)
      : SignalSlot(observed, messageFilter), target(receiver), method(bound) {}

  void call(IMessage& message) override { (target->*method)(message); }

 private:
  T* target;
  Method method;
};

// Owns its handlers in the order they were connected; destroying the list
// destroys them, so none stays registered to call a target that is gone.
class SignalSlotList {
 public:
  SignalSlotList() = default;
  SignalSlotList(const SignalSlotList&) = delete;
  SignalSlotList& operator=(const SignalSlotList&) = delete;
  ~SignalSlotList() { removeAll(); }

  // Calls target->method for every message of the subject whose id is
  // messageId (empty: every message). Answers the new handler, or null when
  // subject, target or method is missing or no memory is left.
  template <class T>
  SignalSlot* connect(ISubject* subject, const MutableCString& messageId, T* target, void (T::*method)(IMessage&)) {
    if (subject == nullptr || target == nullptr || method == nullptr) {
      return nullptr;
    }
    return add(new (std::nothrow) MemberSignalSlot<T>(subject, messageId, target, method));
  }

  // Destroys every handler, unregistering each from its subject.
  void removeAll();

  bool isEmpty() const { return head == nullptr; }

 private:
  // Appends the handler and registers it with its subject.
  SignalSlot* add(SignalSlot* handler);

  SignalSlot* head = nullptr;
  SignalSlot* tail = nullptr;
};

}  // namespace QEL
