/*
 * Spreads object pointers over a fixed number of lists, choosing the list by hash. Adding,
 * removing and finding all go through bucketOf, so an object's hash must stay the same while it is
 * in the table, or later calls search the wrong list. When the block cannot be allocated, the
 * bucket count stays 0, bucketOf answers null and the three operations refuse.
 */
#include "foundation/containers/hashbucketarray.h"

#include <cstddef>
#include <new>

namespace QEL {

namespace {

// The block: the bucket count, padded so that the lists behind it are aligned.
struct alignas(ObjectList) BlockHeader {
  int32_t bucketCount;
};

ObjectList* bucketsOf(BlockHeader* header) {
  return reinterpret_cast<ObjectList*>(reinterpret_cast<std::byte*>(header) + sizeof(BlockHeader));
}

BlockHeader* headerOf(ObjectList* buckets) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::byte*>(buckets) - sizeof(BlockHeader));
}

BlockHeader* allocateBlock(int bucketCount) {
  if (bucketCount <= 0) {
    return nullptr;
  }
  // Raw memory: just the header is constructed here, and each constructor must still build the
  // lists behind it.
  void* memory = core_malloc(sizeof(BlockHeader) + sizeof(ObjectList) * size_t(bucketCount));
  return memory != nullptr ? ::new (memory) BlockHeader{bucketCount} : nullptr;
}

}  // namespace

int HashBucketArray::hashCodeOf(const Object& object, int bucketCount) { return object.getHashCode(bucketCount); }

HashBucketArray::HashBucketArray(int count) {
  BlockHeader* header = allocateBlock(count);
  if (header == nullptr) {
    return;
  }
  bucketCount = count;
  buckets = bucketsOf(header);
  for (int i = 0; i < count; ++i) {
    ::new (&buckets[i]) ObjectList();
  }
}

// The hash is copied even when the block cannot be made; a source without buckets yields a copy
// without buckets.
HashBucketArray::HashBucketArray(const HashBucketArray& other) : hash(other.hash) {
  BlockHeader* header = allocateBlock(other.bucketCount);
  if (header == nullptr) {
    return;
  }
  bucketCount = other.bucketCount;
  buckets = bucketsOf(header);
  for (int i = 0; i < bucketCount; ++i) {
    // The source's buckets do not own their objects, so their copies share
    // the same pointers without retaining them.
    ::new (&buckets[i]) ObjectList(other.buckets[i]);
    // Counted rather than copied: a node that could not be made is no entry.
    objectCount += buckets[i].count();
  }
}

HashBucketArray::~HashBucketArray() {
  if (buckets == nullptr) {
    return;
  }
  // The lists were built by placement new, so they are destroyed by hand. The memory is then freed
  // from the header, the address core_malloc returned, not from buckets.
  BlockHeader* header = headerOf(buckets);
  for (int i = 0; i < header->bucketCount; ++i) {
    buckets[i].~ObjectList();
  }
  core_free(header);
}

ObjectList* HashBucketArray::bucketOf(const Object& object) const {
  if (bucketCount <= 0) {
    return nullptr;
  }
  // The remainder keeps the sign of the hash. With 512 buckets, 515 gives 3, while -3 stays -3 and
  // becomes 509 below.
  int index = hash(object, bucketCount) % bucketCount;
  if (index < 0) {
    index += bucketCount;
  }
  return &buckets[index];
}

bool HashBucketArray::add(Object* object) {
  if (object == nullptr) {
    return false;
  }
  ObjectList* bucket = bucketOf(*object);
  if (bucket == nullptr || !bucket->add(object)) {
    return false;
  }
  ++objectCount;
  return true;
}

bool HashBucketArray::remove(Object* object) {
  if (object == nullptr) {
    return false;
  }
  ObjectList* bucket = bucketOf(*object);
  if (bucket == nullptr || !bucket->remove(object)) {
    return false;
  }
  --objectCount;
  return true;
}

Object* HashBucketArray::find(const Object* key) const {
  if (key == nullptr) {
    return nullptr;
  }
  // Just one bucket is searched, so objects that compare equal must also hash alike to be found.
  ObjectList* bucket = bucketOf(*key);
  return bucket != nullptr ? bucket->findEqual(key) : nullptr;
}

}  // namespace QEL
