// Iterator: the common protocol for walking the items of a container.
#pragma once

#include "foundation/object/object.h"

namespace QEL {

class IIterator : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xCEC32585, 0x7E3F, 0x44A2, 0xBD59, 0xD1D8CCB2587D);

  virtual bool done() = 0;                   // 3
  virtual IScriptObject* nextObject() = 0;   // 4: the next item or null; no reference added

 protected:
  ~IIterator() = default;
};

// Positioned before the first item when made. The items handed out carry no
// reference: they live as long as their container keeps them.
class Iterator : public Object, public IIterator {
  QEL_DECLARE_CLASS(Iterator)
 public:
  Iterator() = default;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  virtual void first() = 0;         // 16
  virtual void last() = 0;          // 17
  virtual Object* next() = 0;       // 18: the item, then one step on; null past the end
  virtual Object* previous() = 0;   // 19: the item, then one step back

  // IIterator: goes through next, so a subclass that filters next also
  // filters what scripts and interface users see.
  IScriptObject* nextObject() override;

  bool invokeMethod(Variant& result, IMessage& call) override;

  IIterator* asIterator() { return this; }

 protected:
  Iterator(const Iterator&) = delete;
  ~Iterator() override = default;
};

}  // namespace QEL
