/*
 * Checks a hash table that stores objects without owning them: the hash code selects a bucket,
 * equals() finds an object within it, and removal goes by pointer identity. Key lets a test choose
 * equality and bucket independently, so collisions can be forced. Because the table takes no
 * references, keys can live on the stack. Later tests cover copies, hash codes outside the bucket
 * range, and the underlying HashBucketArray when it has no buckets or no memory.
 */
#include <gtest/gtest.h>

#include <climits>

#include "foundation/containers/hashbucketarray.h"
#include "foundation/containers/objecthashtable.h"
#include "foundation/tests/failingheap.h"

namespace QEL {
namespace {

// Equal by id; hashed to whatever bucket the test asks for.
class Key : public Object {
 public:
  Key(int keyId, int keyHash) : id(keyId), hash(keyHash) {}

  // The pointer form of dynamic_cast gives null for an object of another class, which then counts
  // as unequal instead of throwing.
  bool equals(const Object& other) const override {
    auto* key = dynamic_cast<const Key*>(&other);
    return key != nullptr && key->id == id;
  }
  // Ignores its argument and returns the raw code, so the table itself has to bring the code into
  // range.
  int getHashCode(int) const override { return hash; }

  // On the stack in the tests.
  ~Key() override = default;

  int id;
  int hash;
};

class ObjectHashTableTest : public ::testing::Test {
 protected:
  // Runs after the test body has ended, when stack keys still listed in the table no longer exist.
  // Destroying the table must therefore not touch its objects.
  void TearDown() override { table->release(); }

  ObjectHashTable* table = static_cast<ObjectHashTable*>(ObjectHashTable::metaClass.createObject());
};

TEST_F(ObjectHashTableTest, MadeByItsClassRecordEmptyWith512Buckets) {
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->getTypeInfo().getClassName(), "ObjectHashTable");
  EXPECT_EQ(table->getBucketCount(), 512);
  EXPECT_EQ(table->count(), 0);
}

TEST_F(ObjectHashTableTest, FindsTheStoredObjectThatEqualsAnotherKey) {
  // Three objects in one bucket and one elsewhere: the walk must compare, not
  // just hash.
  Key first(1, 7), second(2, 7), third(3, 7), elsewhere(4, 8);
  for (Key* key : {&first, &second, &third, &elsewhere}) {
    ASSERT_TRUE(table->add(key));
  }
  EXPECT_EQ(table->count(), 4);

  // Equal to second by id but a different object; find must return the stored one, not the probe.
  const Key probe(2, 7);
  EXPECT_EQ(table->find(&probe), &second);
  // Bucket 8 holds only the key with id 4, so the equal key in bucket 7 is not seen. Objects that
  // are equal must return equal hash codes to be found.
  const Key sameIdOtherBucket(2, 8);
  EXPECT_EQ(table->find(&sameIdOtherBucket), nullptr) << "only the key's own bucket is searched";
  const Key absent(9, 7);
  EXPECT_EQ(table->find(&absent), nullptr);
}

TEST_F(ObjectHashTableTest, ObjectAddedTwiceIsStoredTwiceAndRemovedOneAtATime) {
  Key a(1, 3), b(2, 3);
  table->add(&a);
  table->add(&b);
  // Puts a in the bucket twice with b between or beside it. Two removals take the count from 3 to
  // 1 and leave b.
  table->add(&a);
  EXPECT_EQ(table->count(), 3);

  ASSERT_TRUE(table->remove(&a));
  EXPECT_EQ(table->count(), 2);
  const Key probeA(1, 3);
  EXPECT_EQ(table->find(&probeA), &a) << "the second occurrence stays";

  ASSERT_TRUE(table->remove(&a));
  EXPECT_EQ(table->find(&probeA), nullptr);
  EXPECT_FALSE(table->remove(&a)) << "absent: false";
  EXPECT_EQ(table->count(), 1);
}

TEST_F(ObjectHashTableTest, RemovingAnEqualButDifferentObjectChangesNothing) {
  Key stored(1, 5);
  Key equalTwin(1, 5);
  table->add(&stored);
  // find would accept the twin, since the ids match; remove does not, so a caller needs the stored
  // pointer itself.
  EXPECT_FALSE(table->remove(&equalTwin)) << "remove goes by identity";
  EXPECT_EQ(table->count(), 1);
}

TEST_F(ObjectHashTableTest, NeverRetainsOrReleasesItsObjects) {
  Object* object = Object::createInstance();
  table->add(object);
  EXPECT_EQ(object->getRetainCount(), 1u);
  table->remove(object);
  EXPECT_EQ(object->getRetainCount(), 1u);

  auto* other = new ObjectHashTable;
  other->add(object);
  other->add(object);
  // Destroys a table that lists the object twice; a release per entry would have ended the
  // object's life here.
  other->release();
  EXPECT_EQ(object->getRetainCount(), 1u) << "destroying a table leaves its objects alone";
  EXPECT_EQ(object->release(), 0u);
}

TEST_F(ObjectHashTableTest, PlainObjectsAreFoundByIdentity) {
  Object* objects[3] = {Object::createInstance(), Object::createInstance(), Object::createInstance()};
  for (Object* object : objects) {
    table->add(object);
  }
  for (Object* object : objects) {
    EXPECT_EQ(table->find(object), object);
  }
  // The table still lists these objects when they go. That is allowed because teardown only drops
  // the entries.
  for (Object* object : objects) {
    object->release();
  }
}

TEST_F(ObjectHashTableTest, CopySharesTheObjectsButNotTheBuckets) {
  // Two keys collide in bucket 0 and one lies far off, so the copy has to reproduce a chain as
  // well as separate buckets.
  Key a(1, 0), b(2, 0), c(3, 300);
  table->add(&a);
  table->add(&b);
  table->add(&c);

  Object* cloned = table->clone();
  ASSERT_NE(cloned, nullptr);
  // Must hold before the static_cast below, which checks nothing at run time.
  ASSERT_TRUE(cloned->isClass(ObjectHashTable::metaClass));
  auto* copy = static_cast<ObjectHashTable*>(cloned);
  EXPECT_EQ(copy->getBucketCount(), 512);
  EXPECT_EQ(copy->count(), 3);
  EXPECT_EQ(a.getRetainCount(), 1u) << "copied, not retained";
  for (Key* key : {&a, &b, &c}) {
    EXPECT_EQ(copy->find(key), key);
  }

  // The copy has entries of its own: it drops to 2 while the source stays at 3.
  EXPECT_TRUE(copy->remove(&a));
  EXPECT_EQ(copy->count(), 2);
  EXPECT_EQ(table->count(), 3) << "the source keeps its entries";
  EXPECT_EQ(table->find(&a), &a);
  copy->release();
  EXPECT_EQ(table->find(&c), &c) << "releasing the copy leaves the source intact";
}

// A hash code outside the bucket range must still land in a bucket.
class OutOfRangeHash : public ::testing::TestWithParam<int> {};

TEST_P(OutOfRangeHash, IsFoldedIntoTheTable) {
  auto* table = new ObjectHashTable;
  Key key(1, GetParam());
  ASSERT_TRUE(table->add(&key));
  // A second key with the same code must be folded to the same bucket, or the stored one would not
  // be found.
  const Key probe(1, GetParam());
  EXPECT_EQ(table->find(&probe), &key);
  EXPECT_TRUE(table->remove(&key));
  EXPECT_EQ(table->count(), 0);
  table->release();
}

// With 512 buckets the last index is 511, so 512 is the first code past the end. INT_MIN has no
// positive counterpart in int, so negating it cannot bring it into range.
INSTANTIATE_TEST_SUITE_P(Hashes, OutOfRangeHash, ::testing::Values(-1, -513, 512, 100000, INT_MAX, INT_MIN));

TEST(HashBucketArray, WithoutBucketsTakesNothing) {
  // With a bucket count of zero no index is valid and a remainder by it is undefined, so the
  // operations must answer before choosing a bucket.
  HashBucketArray empty(0);
  Key key(1, 0);
  EXPECT_EQ(empty.getBucketCount(), 0);
  EXPECT_FALSE(empty.add(&key));
  EXPECT_FALSE(empty.remove(&key));
  EXPECT_EQ(empty.find(&key), nullptr);
  EXPECT_EQ(empty.count(), 0);

  const HashBucketArray copy(empty);
  EXPECT_EQ(copy.getBucketCount(), 0);
}

TEST(HashBucketArray, OutOfMemoryLeavesTheTableConsistent) {
  Key key(1, 1);
  {
    Testing::FailingHeap failing(1);
    HashBucketArray buckets;
    EXPECT_EQ(buckets.getBucketCount(), 0) << "one block for all buckets, and it was refused";
    // The refused construction leaves a usable object that behaves like one made with zero
    // buckets.
    EXPECT_FALSE(buckets.add(&key));
  }
  // Made before the heap starts failing, so the buckets exist and the refusal hits the node
  // instead. The count must not rise for an object that was not linked in.
  auto* table = new ObjectHashTable;
  {
    Testing::FailingHeap failing(1);
    EXPECT_FALSE(table->add(&key)) << "no node for the object";
  }
  EXPECT_EQ(table->count(), 0);
  EXPECT_EQ(table->find(&key), nullptr);
  table->release();
}

TEST(HashBucketArray, NullIsRefused) {
  HashBucketArray buckets;
  // Null has to be caught before hashing, which would call a virtual function on it.
  EXPECT_FALSE(buckets.add(nullptr));
  EXPECT_FALSE(buckets.remove(nullptr));
  EXPECT_EQ(buckets.find(nullptr), nullptr);
  EXPECT_EQ(buckets.count(), 0);
}

}  // namespace
}  // namespace QEL
