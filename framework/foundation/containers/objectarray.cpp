/*
 * Keeps object pointers in one growable vector and adds the searches, sorted insert and emptying
 * on top of it. Searches run from the front and give the first hit, or -1 or null. The add and
 * insert methods retain nothing, so the caller's reference goes in with the pointer. When the
 * array is owning, removeAll gives those references back, and the destructor takes the same path.
 */
#include "foundation/containers/objectarray.h"

namespace QEL {

QEL_DEFINE_CLASS(ObjectArray, Container, nullptr);

ObjectArray::ObjectArray() : items(kGrowthStep) {}

ObjectArray::ObjectArray(const ObjectArray& other) : Container(), items(kCopyGrowthStep) {
  setOwning(other.isOwning());
  copyFrom(other);
}

// Must happen here: by the time the base destructor runs, the vector with the items no longer
// exists.
ObjectArray::~ObjectArray() { removeAll(); }

Object* ObjectArray::clone() const { return new ObjectArray(*this); }

Iterator* ObjectArray::newIterator() const { return new ArrayIterator(&items); }

int ObjectArray::index(const Object* object) const {
  const int total = count();
  for (int i = 0; i < total; ++i) {
    if (at(i) == object) {
      return i;
    }
  }
  return -1;
}

int ObjectArray::indexEqual(const Object* object) const {
  if (object == nullptr) {
    return -1;
  }
  const int total = count();
  for (int i = 0; i < total; ++i) {
    const Object* item = at(i);
    if (item != nullptr && item->equals(*object)) {
      return i;
    }
  }
  return -1;
}

Object* ObjectArray::findEqual(const Object* object) const {
  const int position = indexEqual(object);
  return position >= 0 ? at(position) : nullptr;
}

bool ObjectArray::add(Object* object) { return items.add(object); }

bool ObjectArray::insertAt(int index, Object* object) { return items.insertAt(index, object); }

bool ObjectArray::addSorted(Object* object) {
  if (object == nullptr) {
    return false;
  }
  const int total = items.count();
  for (int i = 0; i < total; ++i) {
    const Object* item = items.at(i);
    // Stops at the first item that is greater, so equal items keep their order of arrival: adding
    // 3 to 1, 3, 3, 5 passes three items and inserts at 3.
    if (item != nullptr && item->compare(*object) >= 1) {
      return insertAt(i, object);
    }
  }
  return add(object);
}

bool ObjectArray::remove(Object* object) {
  const int total = items.count();
  for (int i = 0; i < total; ++i) {
    if (items.at(i) == object) {
      // Only the first occurrence goes, and its reference is not released; the caller has to deal
      // with it.
      return items.removeAt(i);
    }
  }
  return false;
}

namespace {

constexpr int kReleaseLookAhead = 4;

}  // namespace

void ObjectArray::removeAll() { removeAll(nullptr); }

void ObjectArray::removeAll(void (*lookAhead)(const Object* item)) {
  // The items leave the array before any is released: an item's destructor
  // may take the item out of this array, or look at the array.
  Vector<Object*> detached(items.growthStep());
  detached.swapItems(items);
  if (isOwning()) {
    const int total = detached.count();
    for (int i = 0; i < total; ++i) {
      // Releasing a tree visits objects made long ago: the ones a few places
      // on are fetched while this one goes, and what those hold a little later.
      if (i + kReleaseLookAhead < total) {
        __builtin_prefetch(detached.at(i + kReleaseLookAhead), 1);
      }
      // With 5 items, lookAhead sees items 2, 3 and 4 while 0, 1 and 2 are released; the first two
      // are never passed to it.
      if (lookAhead != nullptr && i + kReleaseLookAhead / 2 < total) {
        if (const Object* next = detached.at(i + kReleaseLookAhead / 2)) {
          lookAhead(next);
        }
      }
      if (Object* item = detached.at(i)) {
        item->release();
      }
    }
  }
}

int compareObjectPointers(const void* a, const void* b) {
  const Object* first = *static_cast<const Object* const*>(a);
  const Object* second = *static_cast<const Object* const*>(b);
  if (first == nullptr || second == nullptr) {
    return first == second ? 0 : (first == nullptr ? -1 : 1);
  }
  return first->compare(*second);
}

}  // namespace QEL
