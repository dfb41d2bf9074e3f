/*
 * Checks first-in, first-out queues stored under a name in an attribute list, through the list's
 * calls by name and on the queue object itself. Values go in with an ownership flag and come out
 * into a Variant or as an object pointer, and the tests compare order, reference counts and a
 * counter of destroyed items. That counter is a local of the test, so it is declared ahead of the
 * items that report to it. A Variant that took a value may hold a reference, which is why several
 * tests put it in an inner block or clear it before they count. The last group covers readers that
 * choose objects by class, as well as filling a queue from an array.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tests/containerfakes.h"
#include "foundation/values/attribute.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/object/storage.h"

namespace QEL {
namespace {

using ContainerTesting::CountedItem;
using ContainerTesting::intValue;
using ContainerTesting::objectValue;
using ContainerTesting::referencesOf;
using ContainerTesting::textValue;

// Two unrelated classes, for the queue readers that pick objects by class.
class QueuedCircle : public CountedItem {
  QEL_DECLARE_CLASS(QueuedCircle)
 public:
  explicit QueuedCircle(int itemValue = 0, int* destroyedCounter = nullptr) : CountedItem(itemValue, destroyedCounter) {}
};
QEL_DEFINE_CLASS(QueuedCircle, Object, nullptr);

class QueuedSquare : public CountedItem {
  QEL_DECLARE_CLASS(QueuedSquare)
 public:
  explicit QueuedSquare(int itemValue = 0, int* destroyedCounter = nullptr) : CountedItem(itemValue, destroyedCounter) {}
};
QEL_DEFINE_CLASS(QueuedSquare, Object, nullptr);

// Unqueues every value under the name as integers, in order.
std::vector<int64_t> drainInts(Attributes& list, const char* name) {
  // One Variant serves the whole loop, since unqueueAttribute overwrites it on success. The loop
  // ends at the first false, which stands for an empty queue, a missing name or a value that is no
  // queue.
  std::vector<int64_t> values;
  Variant value;
  while (list.unqueueAttribute(name, value)) {
    values.push_back(value.intValue);
  }
  return values;
}

TEST(AttributeQueue, ValuesComeOutInQueueOrderAndAgainAfterRunningEmpty) {
  Attributes list;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(list.queueAttribute("q", intValue(i), 0));
  }
  EXPECT_EQ(list.countAttributes(), 1) << "one queue under the name";
  EXPECT_EQ(drainInts(list, "q"), (std::vector<int64_t>{1, 2, 3}));

  Variant value;
  // Asking twice shows that a failed unqueue changes nothing: the second call on the empty queue
  // fails just as the first did.
  EXPECT_FALSE(list.unqueueAttribute("q", value));
  EXPECT_FALSE(list.unqueueAttribute("q", value));
  EXPECT_TRUE(list.contains("q")) << "the empty queue stays";

  list.queueAttribute("q", intValue(4), 0);
  list.queueAttribute("q", intValue(5), 0);
  ASSERT_TRUE(list.unqueueAttribute("q", value));
  EXPECT_EQ(value.intValue, 4);
  // The queue is half drained here: 4 is out and 5 still waits. The 6 must line up behind the 5,
  // so the drain gives 5, 6.
  list.queueAttribute("q", intValue(6), 0);
  EXPECT_EQ(drainInts(list, "q"), (std::vector<int64_t>{5, 6}));
}

TEST(AttributeQueue, QueueingReplacesAValueThatIsNoQueueAndUnqueueLeavesItAlone) {
  Attributes list;
  list.setAttribute("n", intValue(7), 0);
  Variant value;
  // Unqueueing fails for a plain value and for an absent name alike. The integer 7 is neither
  // converted nor removed, and asking for "missing" does not create an entry.
  EXPECT_FALSE(list.unqueueAttribute("n", value));
  EXPECT_EQ(list.getInt("n"), 7);
  EXPECT_FALSE(list.unqueueAttribute("missing", value));
  EXPECT_FALSE(list.contains("missing"));

  // The new queue takes over the entry, so the count stays 1. The old 7 is dropped rather than
  // carried along as a first element, and the drain yields 8 alone.
  EXPECT_TRUE(list.queueAttribute("n", intValue(8), 0));
  EXPECT_EQ(list.countAttributes(), 1);
  EXPECT_NE(castObject<AttributeQueue>(list.getObject("n")), nullptr);
  EXPECT_EQ(drainInts(list, "n"), (std::vector<int64_t>{8}));
}

// The queue that replaces a plain value must take the value before the old
// one goes: here the value only borrows what the name held.
TEST(AttributeQueue, QueueingWhatTheNameHeldKeepsItAlive) {
  int destroyed = 0;
  Attributes list;
  auto* item = new QueuedCircle(5, &destroyed);
  // The list takes over the creator's reference here, so from now on the test holds only a plain
  // pointer.
  list.setObjectAttribute("q", item);
  // The share flag adds a reference for the queue before the replaced entry gives up its own. The
  // count goes from 1 to 2 and back to 1; in the other order it would touch 0 and destroy the
  // item.
  EXPECT_TRUE(list.queueAttribute("q", objectValue(item), AttributeFlags::kShare));
  EXPECT_EQ(destroyed, 0);
  Variant value;
  ASSERT_TRUE(list.unqueueAttribute("q", value));
  EXPECT_EQ(value.object, item->asUnknown());
  // The unqueued value received the queue's reference, which is the last one, so clearing it
  // destroys the item.
  value.clear();
  EXPECT_EQ(destroyed, 1);

  Variant text;
  list.setAttribute("t", textValue("kept"), 0);
  ASSERT_TRUE(list.getAttribute(text, "t"));
  // The record is filled in by hand instead of through a setter, so it points at the string
  // without holding a reference to it.
  Variant borrowedText;
  borrowedText.type = VariantRecord::kString;
  borrowedText.string = text.string;
  text.clear();  // the list's entry holds the only reference now
  EXPECT_TRUE(list.queueAttribute("t", borrowedText, 0));
  ASSERT_TRUE(list.unqueueAttribute("t", value));
  String read;
  value.toText(read);
  EXPECT_TRUE(read == String("kept"));
}

// Reading a long queue from its front moves none of the entries behind:
// draining it stays linear in its length.
TEST(AttributeQueue, UnqueueMovesNoEntry) {
  auto* queue = new AttributeQueue;
  for (int i = 0; i < 1000; ++i) {
    queue->queue(intValue(i), 0);
  }
  // Address of the second slot, taken while all 1000 entries are in place. After one unqueue the
  // queue's items must begin exactly there, which holds only if the front moved forward and no
  // entry was shifted down.
  Object* const* const second = queue->getItems().items() + 1;
  Object* const expected = *second;
  Variant value;
  ASSERT_TRUE(queue->unqueue(value));
  EXPECT_EQ(queue->getItems().items(), second) << "the entries stayed where they were";
  EXPECT_EQ(queue->at(0), expected);

  // Queueing and unqueueing in turn keeps the order and reuses the room.
  int64_t next = 1;
  // After the first unqueue 1 to 999 remain, and each round adds one value and takes one. Round 0
  // returns 1, round 998 returns 999, and round 999 returns the 1000 queued in round 0, so the
  // expected number simply counts up.
  for (int round = 0; round < 5000; ++round) {
    queue->queue(intValue(1000 + round), 0);
    ASSERT_TRUE(queue->unqueue(value));
    ASSERT_EQ(value.intValue, next++);
  }
  EXPECT_EQ(queue->count(), 999);
  // In all 6000 values pass through while at most 1000 wait at once. A capacity below 4000 shows
  // that the room freed at the front is used again.
  EXPECT_LT(queue->getItems().capacity(), 4000);
  queue->release();
}

TEST(AttributeQueue, UnqueueHandsTheQueuesReferenceToTheCaller) {
  int destroyed = 0;
  auto* adopted = new CountedItem(1, &destroyed);
  auto* shared = new CountedItem(2, &destroyed);
  auto* borrowed = new CountedItem(3, &destroyed);
  Attributes list;
  // Each item starts with one reference, held by the test. Adopting hands that reference to the
  // queue, sharing adds a second one, and no flag leaves the queue with a bare pointer.
  list.queueObject("q", adopted, AttributeFlags::kAdopt);
  list.queueObject("q", shared, AttributeFlags::kShare);
  list.queueObject("q", borrowed, 0);
  list.queueAttribute("q", textValue("text"), 0);

  {
    // The inner block ends the value's life before the counter is read. With the adopted item's
    // only reference in the value, leaving the block destroys the item.
    Variant value;
    ASSERT_TRUE(list.unqueueAttribute("q", value));
    EXPECT_EQ(castObject<CountedItem>(value.object), adopted);
    EXPECT_TRUE(value.isOwning());
    EXPECT_EQ(referencesOf(adopted), 1u) << "the one reference moved from the queue to the value";
  }
  EXPECT_EQ(destroyed, 1);
  {
    Variant value;
    ASSERT_TRUE(list.unqueueAttribute("q", value));
    // The two references are the test's own and the one that moved from the queue into the value;
    // a queue that kept its share would make it three.
    EXPECT_EQ(referencesOf(shared), 2u);
  }
  EXPECT_EQ(referencesOf(shared), 1u);
  {
    Variant value;
    ASSERT_TRUE(list.unqueueAttribute("q", value));
    EXPECT_FALSE(value.isOwning()) << "a borrowed object comes out borrowed";
    EXPECT_EQ(referencesOf(borrowed), 1u);
  }
  {
    Variant value;
    ASSERT_TRUE(list.unqueueAttribute("q", value));
    String text;
    value.toString(text);
    EXPECT_TRUE(text == String("text"));
  }
  EXPECT_EQ(destroyed, 1);
  // The shared and the borrowed item both still belong to the test, so it has to release them
  // itself. The adopted one is already gone.
  shared->release();
  borrowed->release();
}

TEST(AttributeQueue, CloneCopiesEveryEntryAndReadsFromItsFirst) {
  int destroyed = 0;
  auto* queue = new AttributeQueue;
  queue->queue(intValue(1), 0);
  queue->queue(intValue(2), 0);
  queue->queue(objectValue(new CountedItem(3, &destroyed)), AttributeFlags::kAdopt);
  Variant value;
  // Taking the 1 first leaves a queue whose front is no longer its first slot. The clone must copy
  // the two waiting entries, 2 and the object, and start reading at the 2.
  ASSERT_TRUE(queue->unqueue(value));

  auto* clone = static_cast<AttributeQueue*>(queue->clone());
  EXPECT_TRUE(clone->isClass(AttributeQueue::metaClass));
  EXPECT_TRUE(clone->isOwning());
  ASSERT_EQ(clone->count(), 2);
  ASSERT_TRUE(clone->unqueue(value));
  EXPECT_EQ(value.intValue, 2);
  ASSERT_TRUE(clone->unqueue(value));
  // The source queue still holds 2 at index 0 and the object at index 1. Its object is compared
  // with the one the clone handed out.
  Object* original = castObject<Object>(static_cast<Attribute*>(queue->at(1))->getValue().object);
  ASSERT_NE(castObject<Object>(value.object), nullptr);
  EXPECT_NE(castObject<Object>(value.object), original) << "owned objects are cloned";
  // The cloned object left its queue and lives by this value alone. Clearing it makes the counter
  // 1, and releasing the source queue later makes it 2.
  value.clear();
  clone->release();
  EXPECT_EQ(destroyed, 1);
  queue->release();
  EXPECT_EQ(destroyed, 2);
}

TEST(AttributeQueue, AnswersItsInterfacesAndEntriesHaveNoName) {
  auto* queue = new AttributeQueue;
  EXPECT_TRUE(queue->isOwning());
  queue->queue(intValue(1), 0);
  EXPECT_STREQ(static_cast<Attribute*>(queue->at(0))->getName().str(), "");

  IAttributeQueue* face = nullptr;
  // A successful query hands out a reference along with the interface, so it must be paired with a
  // release. The final count of 1 proves that both queries balance.
  ASSERT_EQ(queryInterfaceOf(queue->asUnknown(), &face), kResultOk);
  EXPECT_TRUE(face->queue(intValue(2), 0));
  EXPECT_EQ(queue->count(), 2);
  face->release();
  IContainer* container = nullptr;
  ASSERT_EQ(queryInterfaceOf(queue->asUnknown(), &container), kResultOk);
  container->release();
  EXPECT_EQ(queue->getRetainCount(), 1u);
  queue->release();
}

TEST(AttributeQueue, SavedAndLoadedAsAContainer) {
  auto* queue = new AttributeQueue;
  queue->queue(intValue(1), 0);
  queue->queue(textValue("two"), 0);
  Attributes stored;
  EXPECT_TRUE(queue->save(Storage(stored)));
  EXPECT_EQ(stored.getInt("count"), 2);
  queue->release();

  // Loading starts from an instance made through the class record, which comes with one reference
  // for the caller.
  auto* loaded = static_cast<AttributeQueue*>(AttributeQueue::metaClass.createObject());
  EXPECT_TRUE(loaded->load(Storage(stored)));
  Variant value;
  ASSERT_TRUE(loaded->unqueue(value));
  EXPECT_EQ(value.intValue, 1);
  ASSERT_TRUE(loaded->unqueue(value));
  String text;
  EXPECT_TRUE(value.toString(text) == String("two"));
  EXPECT_FALSE(loaded->unqueue(value));
  loaded->release();
}

// ---- typed queue readers ----

TEST(AttributeQueueAccess, UnqueueObjectSkipsValuesOfOtherKinds) {
  int destroyed = 0;
  auto* circle = new QueuedCircle(1, &destroyed);
  Attributes list;
  list.queueAttribute("shapes", intValue(5), 0);
  list.queueObject("shapes", new QueuedSquare(2, &destroyed), AttributeFlags::kAdopt);
  list.queueObject("shapes", circle, AttributeFlags::kAdopt);

  // The search takes entries off the front until one fits the class. The integer 5 and the square
  // are used up on the way, so the circle was the last entry and the queue is empty afterwards.
  Object* found = list.unqueueObject("shapes", QueuedCircle::metaClass);
  EXPECT_EQ(found, circle);
  EXPECT_EQ(destroyed, 1) << "the square was released on the way";
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(referencesOf(found), 1u) << "the caller owns the only reference";
  Variant value;
  EXPECT_FALSE(list.unqueueAttribute("shapes", value)) << "the queue is empty";
  EXPECT_EQ(list.unqueueObject("shapes", QueuedCircle::metaClass), nullptr);
  EXPECT_EQ(list.unqueueObject("missing", QueuedCircle::metaClass), nullptr);
  found->release();

  auto* borrowed = new QueuedCircle(3);
  list.queueObject("shapes", borrowed, 0);
  // Asking for the base class accepts any derived object. The count becomes 2 because the caller
  // always gets a reference to release, even where the queue held none.
  Object* again = list.unqueueObject("shapes", Object::metaClass);
  EXPECT_EQ(again, borrowed);
  EXPECT_EQ(referencesOf(borrowed), 2u) << "a borrowed object is handed out with a reference too";
  again->release();
  borrowed->release();
}

TEST(AttributeQueueAccess, QueueIteratorWalksEntriesOrObjectsOfOneClass) {
  auto* square = new QueuedSquare(2);
  auto* circle = new QueuedCircle(3);
  Attributes list;
  list.queueAttribute("shapes", intValue(1), 0);
  list.queueObject("shapes", square, AttributeFlags::kAdopt);
  list.queueObject("shapes", circle, AttributeFlags::kAdopt);
  list.setFlag("flag");
  EXPECT_EQ(list.newQueueIterator("flag", Object::metaClass), nullptr);
  EXPECT_EQ(list.newQueueIterator("missing", Object::metaClass), nullptr);

  struct Case {
    const MetaClass* record;
    std::vector<Object*> expected;
  };
  AttributeQueue* queue = castObject<AttributeQueue>(list.getObject("shapes"));
  ASSERT_NE(queue, nullptr);
  // An entry that does not fit still takes up a step and comes out as null, so three entries give
  // three steps for every class. Asking for Attribute returns the entries themselves, asking for
  // another class returns the objects they hold.
  const Case cases[] = {
      {&Attribute::metaClass, {queue->at(0), queue->at(1), queue->at(2)}},
      {&QueuedCircle::metaClass, {nullptr, nullptr, circle}},
      {&Object::metaClass, {nullptr, square, circle}},
  };
  for (const Case& c : cases) {
    Iterator* iterator = list.newQueueIterator("shapes", *c.record);
    ASSERT_NE(iterator, nullptr) << c.record->getClassName();
    std::vector<Object*> seen;
    while (!iterator->done()) {
      seen.push_back(iterator->next());
    }
    EXPECT_EQ(seen, c.expected) << c.record->getClassName();
    // Moving to the end makes previous() return the final entry, filtered like next(): the third
    // Attribute in the first case, the circle in the other two.
    iterator->last();
    EXPECT_EQ(iterator->previous(), c.expected.back()) << "previous filters too";
    iterator->release();
  }
  EXPECT_EQ(queue->count(), 3) << "iterating leaves the queue as it was";
}

TEST(AttributeQueueAccess, QueueObjectsSharesEveryItemInOrder) {
  auto* items = new ObjectArray;
  // An owning array releases its items when it goes. The two items therefore have one reference
  // from the array and gain a second one from the queue.
  items->setOwning(true);
  auto* first = new CountedItem(1);
  auto* second = new CountedItem(2);
  items->add(first);
  items->add(second);

  Attributes list;
  // The name starts with a plain integer, so queueing the array must also replace a value that is
  // no queue. The integer does not come out ahead of the first item.
  list.setAttribute("q", intValue(0), 0);
  EXPECT_TRUE(list.queueObjects("q", *items));
  EXPECT_EQ(referencesOf(first), 2u);
  Object* out = list.unqueueObject("q", Object::metaClass);
  EXPECT_EQ(out, first);
  out->release();
  out = list.unqueueObject("q", Object::metaClass);
  EXPECT_EQ(out, second);
  out->release();

  auto* empty = new ObjectArray;
  EXPECT_TRUE(list.queueObjects("fresh", *empty));
  EXPECT_NE(castObject<AttributeQueue>(list.getObject("fresh")), nullptr) << "made even for no items";
  empty->release();
  items->release();
}

}  // namespace
}  // namespace QEL
