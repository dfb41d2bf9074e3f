// Signal groups: observers and senders that meet through a named atom
// ("QEL.Settings", "QEL.PlugIns", ...) without knowing each other.
#pragma once

#include "foundation/text/mutablecstring.h"
#include "qel/observer.h"

namespace QEL {

// Registers one observer with the subject of a signal group while enabled.
// The observer is borrowed: it must outlive the sink or disable it first.
class SignalSink {
 public:
  SignalSink(const MutableCString& groupName, IObserver* observer);
  SignalSink(const SignalSink&) = delete;
  SignalSink& operator=(const SignalSink&) = delete;
  // Unregisters when still enabled.
  ~SignalSink();

  // False when the group's subject cannot be had (the state stays as it was).
  bool enable(bool state);
  bool isEnabled() const { return enabled; }
  const MutableCString& getGroupName() const { return groupName; }

 private:
  MutableCString groupName;
  IObserver* observer;
  bool enabled = false;
};

// Sends messages to every observer of a signal group.
class SignalSource {
 public:
  explicit SignalSource(const MutableCString& groupName);
  SignalSource(const SignalSource&) = delete;
  SignalSource& operator=(const SignalSource&) = delete;

  // Delivered at once; the caller keeps the message. False when the group's
  // subject cannot be had.
  bool signal(IMessage& message);

  // The group's subject, found once and kept (atoms live for the whole
  // process); null only without a name.
  ISubject* getSubject();

 private:
  ISubject* subject = nullptr;
  MutableCString groupName;
};

// The subject of the named signal group (no reference: atoms are never freed).
ISubject* findSignalGroupSubject(const MutableCString& groupName);

}  // namespace QEL
