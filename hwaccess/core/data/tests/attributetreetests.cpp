#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/data/coreattributequeue.h"
#include "core/data/coreattributes.h"
#include "core/data/coreobjectpool.h"

namespace {

TEST(CoreObjectPool, ServesItsItemsThenTheHeap) {
  CoreObjectPool pool(24, 3, "Test");
  EXPECT_EQ(pool.capacity(), 3u);
  std::vector<void*> items;
  for (int i = 0; i < 4; ++i) items.push_back(pool.take(24));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(CoreObjectPool::isPooled(items[i]));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(items[i]) % 16, 0u);
  }
  EXPECT_FALSE(CoreObjectPool::isPooled(items[3]));  // the fourth comes from the heap
  EXPECT_EQ(pool.inUse(), 3u);
  void* tooBig = pool.take(25);
  EXPECT_FALSE(CoreObjectPool::isPooled(tooBig));  // too big for an item
  CoreObjectPool::give(tooBig);

  CoreObjectPool::give(items[3]);  // frees heap memory, the pool stays dry
  EXPECT_EQ(pool.available(), 0u);
  CoreObjectPool::give(items[0]);  // refills the pool
  EXPECT_EQ(pool.available(), 1u);
  EXPECT_EQ(pool.inUse(), 2u);
  EXPECT_EQ(pool.take(8), items[0]);
  CoreObjectPool::give(items[0]);
  CoreObjectPool::give(items[1]);
  CoreObjectPool::give(items[2]);
  EXPECT_EQ(pool.inUse(), 0u);
}

TEST(CoreObjectPool, ItemsGoBackToTheirOwnPoolEvenAfterItIsGone) {
  auto* first = new CoreObjectPool(16, 2, "First");
  CoreObjectPool second(16, 2, "Second");
  void* fromFirst = first->take(16);
  void* fromSecond = second.take(16);
  CoreObjectPool::give(fromSecond);
  EXPECT_EQ(second.available(), 2u);
  EXPECT_EQ(first->available(), 1u);
  delete first;  // the block lives on until its last item is back
  std::memset(fromFirst, 0xAB, 16);
  CoreObjectPool::give(fromFirst);
  EXPECT_EQ(second.available(), 2u);
}

TEST(CoreObjectPool, ConcurrentTakeAndGiveKeepTheCount) {
  CoreObjectPool pool(32, 64, "Shared");
  std::vector<std::thread> threads;
  std::atomic<bool> corrupted{false};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        void* items[40];
        for (auto& item : items) {
          item = pool.take(32);
          *static_cast<int*>(item) = t;
        }
        for (auto& item : items) {
          if (*static_cast<int*>(item) != t) corrupted = true;
          CoreObjectPool::give(item);
        }
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(corrupted);  // no item was handed to two takers at once
  EXPECT_EQ(pool.inUse(), 0u);
  EXPECT_EQ(pool.available(), 64u);
}

TEST(CoreAttributes, TheAttributePoolOverflowsToTheHeap) {
  CoreObjectPool& pool = corePools().attribute;
  uint32_t free = pool.available();
  ASSERT_EQ(pool.capacity(), 10000u);
  CoreAttributes list;
  for (uint32_t i = 0; i < free; ++i) ASSERT_NE(list.append("a"), nullptr);
  CoreAttribute* extra = list.append("extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_FALSE(CoreObjectPool::isPooled(extra));
  extra->setInteger(7);
  EXPECT_EQ(list.find("extra")->getInteger(), 7);
  list.remove(list.count() - 1);  // heap memory freed, pool still empty
  EXPECT_EQ(pool.available(), 0u);
  list.remove(0);
  EXPECT_EQ(pool.available(), 1u);
  list.clear();
  EXPECT_EQ(pool.available(), free);
}

TEST(CoreAttributeValue, StringStorageBorrowingAndReset) {
  struct Case {
    std::size_t length;
    bool small;
  };
  for (Case c : {Case{31, true}, Case{32, false}, Case{0, false}}) {
    CoreAttributeValue value;
    std::string text(c.length, 's');
    ASSERT_TRUE(value.setString(text));
    EXPECT_EQ(value.type(), CoreAttributeValue::kString);
    EXPECT_EQ(value.getString(), text);
    EXPECT_EQ(bool(value.flags() & CoreAttributeValue::kSmallString), c.small) << c.length;
  }

  std::string borrowed = "kept by the caller";
  {
    CoreAttributeValue value;
    value.setBorrowedString(borrowed);
    EXPECT_EQ(value.getCString(), borrowed.c_str());
    value.reset();
    EXPECT_EQ(value.type(), CoreAttributeValue::kEmpty);
    EXPECT_EQ(value.flags(), 0);
  }
  EXPECT_EQ(borrowed, "kept by the caller");

  CoreAttributeValue inner;
  ASSERT_TRUE(inner.setString(std::string_view("a\0b", 3)));
  EXPECT_EQ(inner.getString().size(), 3u);  // inner NUL bytes are part of the text
}

TEST(CoreAttributeValue, NumbersReadAcrossKindsWithoutOverflow) {
  CoreAttributeValue value;
  value.setFloat(-2.9);
  EXPECT_EQ(value.asInteger(), -2);
  value.setFloat(1e300);
  EXPECT_EQ(value.asInteger(), INT64_MAX);
  value.setFloat(-1e300);
  EXPECT_EQ(value.asInteger(), INT64_MIN);
  value.setInteger(5);
  EXPECT_DOUBLE_EQ(value.asFloat(), 5.0);
  EXPECT_DOUBLE_EQ(value.getFloat(), 0.0);
  value.setString("5");
  EXPECT_EQ(value.asInteger(), 0);
}

TEST(CoreAttributes, NamesLookupsAndNestedOwnership) {
  static const char kLongConstant[] = "a constant name longer than thirty-one characters";
  CoreAttributes list;
  list.append("dup")->setInteger(1);
  list.append("dup")->setInteger(2);
  list.append(kLongConstant, CoreAttribute::kConstantName);
  list.append(std::string(40, 'n'));
  EXPECT_EQ(list.find("dup")->getInteger(), 1);  // the first of a name wins
  EXPECT_EQ(list.at(2)->name(), kLongConstant);
  EXPECT_EQ(std::string(list.at(3)->name()), std::string(31, 'n'));
  EXPECT_EQ(list.find("Dup"), nullptr);

  uint32_t listsFree = corePools().attributes.available();
  uint32_t queuesFree = corePools().attributeQueue.available();
  CoreAttributes* child = list.append("child")->makeObject();
  ASSERT_NE(child, nullptr);
  CoreAttributeQueue* array = child->append("array")->makeArray();
  array->append()->setString("element");
  array->append()->makeObject()->setInteger("deep", 3);
  EXPECT_EQ(list.getObject("child")->getArray("array")->at(1)->getObject()->getInteger("deep"), 3);
  EXPECT_EQ(corePools().attributes.available(), listsFree - 2);
  list.find("child")->setInteger(0);  // replacing a value destroys what it held
  EXPECT_EQ(corePools().attributes.available(), listsFree);
  EXPECT_EQ(corePools().attributeQueue.available(), queuesFree);
}

// Names keep at most 31 bytes; a character that does not fit whole is left
// out, so a cut name is still text a strict reader takes. Bytes that are no
// character at all are cut like single characters.
TEST(CoreAttributes, LongNamesAreCutBetweenCharacters) {
  auto repeat = [](const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  struct Case {
    std::string name;
    std::string kept;
  };
  const Case cases[] = {
      {repeat("\xC3\xA9", 20), repeat("\xC3\xA9", 15)},                     // two-byte characters: 30 bytes
      {"a" + repeat("\xC3\xA9", 20), "a" + repeat("\xC3\xA9", 15)},         // 31 bytes fit exactly
      {repeat("\xE2\x82\xAC", 11), repeat("\xE2\x82\xAC", 10)},             // three-byte: 30 bytes
      {"ab" + repeat("\xF0\x9F\x98\x80", 8), "ab" + repeat("\xF0\x9F\x98\x80", 7)},  // four-byte: 30 bytes
      {repeat("\xC3\xA9", 15) + "x", repeat("\xC3\xA9", 15) + "x"},         // short enough: kept whole
      {std::string(40, '\xE9'), std::string(31, '\xE9')},                  // Latin-1: no character to split
      {std::string(30, 'a') + "\xE2\x82", std::string(30, 'a') + "\xE2"},    // a broken one is no character either
  };
  for (const Case& c : cases) {
    CoreAttributes list;
    ASSERT_NE(list.append(c.name), nullptr);
    EXPECT_EQ(std::string(list.at(0)->name()), c.kept) << c.name;
  }
}

}  // namespace
