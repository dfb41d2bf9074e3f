// Container: the abstract base of the object collections.
#pragma once

#include <cstdint>

#include "foundation/containers/iterator.h"

namespace QEL {

class IContainer : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x703469C0, 0x5C71, 0x4488, 0x9C9F, 0x93DB435E72E8);

  // 3: a new iterator, one reference for the caller; null when none can be given.
  virtual IIterator* createIterator() = 0;

 protected:
  ~IContainer() = default;
};

// A container either owns its items (it releases them when it empties or
// goes) or only points at objects that live elsewhere; that choice is made
// once, right after construction, and holds for the container's life.
class Container : public Object, public IContainer {
  QEL_DECLARE_CLASS(Container)
 public:
  static constexpr uint32_t kOwning = 1;

  Container() = default;

  bool isOwning() const { return (flags & kOwning) != 0; }
  void setOwning(bool owning) { flags = owning ? (flags | kOwning) : (flags & ~kOwning); }

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IContainer
  IIterator* createIterator() override;

  virtual Iterator* newIterator() const = 0;              // 16: before the first item; null without memory
  virtual bool isEmpty() const = 0;                       // 17
  virtual int count() const = 0;                          // 18
  virtual Object* at(int index) const = 0;                // 19: null out of range; no reference added
  virtual int index(const Object* object) const = 0;      // 20: identity; -1 when absent
  virtual int indexEqual(const Object* object) const = 0; // 21: the first item that equals it
  // 22: appends; an owning container takes over the caller's reference. On
  // false the reference stays with the caller.
  virtual bool add(Object* object) = 0;
  virtual bool remove(Object* object) = 0;                // 23: never releases
  virtual void removeAll() = 0;                           // 24: releases the items when owning
  virtual Object* findEqual(const Object* object) const = 0;  // 25
  // 26: before the first item that compares greater, so equal items keep
  // the order in which they came.
  virtual bool addSorted(Object* object) = 0;

  // Stored as "count" and the queue "items".
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  bool getProperty(Variant& value, const MutableCString& name) const override;
  bool invokeMethod(Variant& result, IMessage& call) override;

  IContainer* asContainer() { return this; }

  // Adds the items of source in its order: an owning container adds clones
  // (which it then owns), one that does not own its items adds the same
  // objects, since it could never release clones. From itself, it adds each
  // item it held before the call once.
  void copyFrom(const Container& source);

 protected:
  ~Container() override = default;

 private:
  uint32_t flags = 0;
};

}  // namespace QEL
