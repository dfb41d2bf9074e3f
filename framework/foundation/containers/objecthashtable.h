// ObjectHashTable: objects found by their own hash code and equality.
#pragma once

#include "foundation/containers/hashbucketarray.h"
#include "foundation/object/object.h"

namespace QEL {

// Never owns its objects: whoever adds an object keeps it alive until it is
// removed. An object must not change its hash code while it is in a table.
class ObjectHashTable : public Object {
  QEL_DECLARE_CLASS(ObjectHashTable)
 public:
  ObjectHashTable() = default;
  // The same objects (not retained) in the same buckets.
  ObjectHashTable(const ObjectHashTable& other) : Object(other), table(other.table) {}
  // Public so that classes can embed a table.
  ~ObjectHashTable() override = default;

  Object* clone() const override { return new ObjectHashTable(*this); }

  // No duplicate test: an object added twice is found twice.
  bool add(Object* object) { return table.add(object); }
  // The first occurrence of the identical pointer; false when absent.
  bool remove(Object* object) { return table.remove(object); }
  // The first object that equals the key (hashed with the key's getHashCode), or null.
  Object* find(const Object* key) const { return table.find(key); }

  int count() const { return table.count(); }
  int getBucketCount() const { return table.getBucketCount(); }

 private:
  HashBucketArray table;
};

}  // namespace QEL
