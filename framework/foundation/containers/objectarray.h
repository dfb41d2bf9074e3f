// ObjectArray: the container that keeps its items in one growable block.
#pragma once

#include "foundation/containers/arrayiterator.h"
#include "foundation/containers/container.h"
#include "foundation/base/vector.h"

namespace QEL {

class ObjectArray : public Container {
  QEL_DECLARE_CLASS(ObjectArray)
 public:
  static constexpr int kGrowthStep = 10;
  static constexpr int kCopyGrowthStep = 5;

  ObjectArray();
  // Clones the items of an owning source (and owns the clones); shares the
  // items of one that does not own them.
  ObjectArray(const ObjectArray& other);
  // Public so that classes can embed an array.
  ~ObjectArray() override;

  Object* clone() const override;

  Iterator* newIterator() const override;
  bool isEmpty() const override { return items.count() == 0; }
  int count() const override { return items.count(); }
  Object* at(int index) const override { return items.at(index); }
  int index(const Object* object) const override;
  int indexEqual(const Object* object) const override;
  bool add(Object* object) override;
  bool remove(Object* object) override;
  void removeAll() override;
  // removeAll for arrays whose items hold further objects: lookAhead is
  // called for an item a few places before its release, to fetch what the
  // release will reach inside it.
  void removeAll(void (*lookAhead)(const Object* item));
  Object* findEqual(const Object* object) const override;
  bool addSorted(Object* object) override;

  // Inserts at index (0 to count; count appends); false otherwise or when
  // the array could not grow (the caller keeps its reference then).
  bool insertAt(int index, Object* object);

  // An iterator on the caller's stack, without a heap allocation.
  ArrayIterator makeIterator() const { return ArrayIterator(&items); }

  // The block itself, for sorting and binary search with compareObjectPointers.
  const Vector<Object*>& getItems() const { return items; }
  Vector<Object*>& getItems() { return items; }

 private:
  Vector<Object*> items;
};

// (a's object).compare(b's object): the comparison function for qsort and
// bsearch over blocks of object pointers. A null pointer sorts first.
int compareObjectPointers(const void* a, const void* b);

}  // namespace QEL
