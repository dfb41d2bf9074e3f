// HashBucketArray: the buckets of an object hash table.
#pragma once

#include <cstdint>

#include "foundation/containers/objectlist.h"

namespace QEL {

// The buckets are non-owning ObjectLists made in one block together with
// their count, so a table costs one allocation however many buckets it has.
// Objects are neither retained nor released.
class HashBucketArray {
 public:
  // The bucket of an object; results outside 0 .. bucketCount - 1 are folded
  // back into that range, so a careless getHashCode cannot reach past the block.
  using HashFunction = int (*)(const Object& object, int bucketCount);

  static constexpr int kDefaultBucketCount = 512;

  // The object's own getHashCode.
  static int hashCodeOf(const Object& object, int bucketCount);

  // Without memory for the block the array has no buckets and takes no objects.
  explicit HashBucketArray(int bucketCount = kDefaultBucketCount);
  // The same bucket count and hash function; each bucket's entries in order.
  HashBucketArray(const HashBucketArray& other);
  HashBucketArray& operator=(const HashBucketArray&) = delete;
  ~HashBucketArray();

  int getBucketCount() const { return bucketCount; }
  int count() const { return objectCount; }

  // Appends to the object's bucket without a duplicate test; false for null
  // or when no node could be made.
  bool add(Object* object);
  // The first occurrence of the identical pointer in its bucket.
  bool remove(Object* object);
  // The first object of the key's bucket that equals the key, or null.
  Object* find(const Object* key) const;

 private:
  ObjectList* bucketOf(const Object& object) const;

  int32_t bucketCount = 0;
  ObjectList* buckets = nullptr;  // inside the block, behind its count
  HashFunction hash = &hashCodeOf;
  int32_t objectCount = 0;
};

}  // namespace QEL
