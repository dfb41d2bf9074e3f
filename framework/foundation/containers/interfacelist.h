// InterfaceList: a list of listener interfaces, one reference held per entry.
#pragma once

#include "foundation/containers/container.h"
#include "foundation/containers/linkedlist.h"
#include "foundation/object/refcounted.h"
#include "foundation/containers/registerediterators.h"

namespace QEL {

class InterfaceListIterator;

class IInterfaceList : public IContainer {
 public:
  static constexpr UID iid = makeUID(0x462F2BF1, 0x256F, 0x402F, 0xA575, 0xF62C55615F71);

  // 3 (IContainer::createIterator): the entries from the head; the iterator
  // holds no reference to the list.
  virtual bool isEmpty() const = 0;     // 4
  virtual IUnknown* getFirst() const = 0;  // 5: null when empty; no reference added
  virtual IUnknown* getLast() const = 0;   // 6: null when empty; no reference added
  // 7: whether an entry belongs to the same object, whatever interface of it
  // was added or is asked with.
  virtual bool contains(IUnknown* entry) = 0;
  // 8: appends; with retainEntry the list adds a reference, otherwise it takes
  // over the caller's. False (the reference staying with the caller) for null
  // or without memory.
  virtual bool add(IUnknown* entry, bool retainEntry) = 0;
  // 9: unlinks the first entry with this very pointer and hands the list's
  // reference back to the caller; false when absent.
  virtual bool remove(IUnknown* entry) = 0;
  virtual void removeAll() = 0;  // 10: releases every entry

 protected:
  ~IInterfaceList() = default;
};

class InterfaceList : public RefCounted, public IInterfaceList {
 public:
  using Node = LinkedList<IUnknown*>::Node;

  InterfaceList() = default;
  InterfaceList(const InterfaceList&) = delete;
  InterfaceList& operator=(const InterfaceList&) = delete;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  // IContainer
  IIterator* createIterator() override;

  // IInterfaceList
  bool isEmpty() const override { return nodes.isEmpty(); }
  IUnknown* getFirst() const override;
  IUnknown* getLast() const override;
  bool contains(IUnknown* entry) override;
  bool add(IUnknown* entry, bool retainEntry) override;
  bool remove(IUnknown* entry) override;
  void removeAll() override;

  // A new iterator at the head, one reference for the caller; null without memory.
  InterfaceListIterator* newIterator() const;

  IInterfaceList* asInterfaceList() { return this; }

 protected:
  ~InterfaceList() override;

 private:
  friend class InterfaceListIterator;

  LinkedList<IUnknown*> nodes;
  mutable RegisteredIterators<InterfaceListIterator> iterators;
};

}  // namespace QEL
