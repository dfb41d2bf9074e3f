// Observation interfaces carried by the signal handler of the system library.
#pragma once

#include "qel/base.h"
#include "qel/variantrecord.h"

namespace QEL {

class IObserver;

// A named message with arguments.
class IMessage : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xD943E242, 0xF8C7, 0x4ED8, 0x805C, 0x4C478546B114);

  virtual const char* getID() const = 0;                  // 3: never null
  virtual int getArgCount() const = 0;                    // 4
  virtual const VariantRecord& getArg(int index) const = 0;  // 5: an empty value out of range

 protected:
  ~IMessage() = default;
};

// Something that can be observed; its observer list lives in the signal handler.
class ISubject : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xDEFB56D5, 0x495E, 0x4F17, 0x9D52, 0xFAD48B2FC871);

  virtual void addObserver(IObserver* observer) = 0;     // 3
  virtual void removeObserver(IObserver* observer) = 0;  // 4
  virtual void signal(IMessage* message) = 0;            // 5: the caller keeps the message
  virtual void deferSignal(IMessage* message) = 0;       // 6: takes over the message

 protected:
  ~ISubject() = default;
};

class IObserver : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xFBB66AB6, 0xCDF0, 0x4E39, 0x8E8E, 0x0CB99F062C46);

  virtual void notify(ISubject* subject, IMessage* message) = 0;  // 3

 protected:
  ~IObserver() = default;
};

}  // namespace QEL
