/*
 * Exercises a list of reference-counted boxed strings through its text calls, its cloning, and
 * saving and loading by way of an attribute queue. The fixture fills a new list before each of its
 * tests with beta, alpha, Beta, alpha, so a duplicate and a pair differing only in case are
 * present. Results are mostly compared as whole text sequences, which checks order and count
 * together. Where ownership matters, a test takes an extra reference to an entry and reads its
 * retain count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/storage/attributes.h"
#include "foundation/values/boxedstring.h"
#include "foundation/containers/iterator.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/object/storage.h"
#include "foundation/containers/stringlist.h"
#include "foundation/tests/failingheap.h"

namespace QEL {
namespace {

std::string ascii(const String& text) { return MutableCString::fromString(text).str(); }

std::vector<std::string> textsOf(const StringList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.count(); ++i) {
    texts.push_back(ascii(list.at(i)));
  }
  return texts;
}

// The entry object with the text (the first one), borrowed.
Boxed::String* entryOf(const StringList& list, const char* text) {
  Iterator* iterator = list.newIterator();
  Boxed::String* found = nullptr;
  while (found == nullptr && !iterator->done()) {
    auto* entry = static_cast<Boxed::String*>(iterator->next());
    if (entry->getText() == String(text)) {
      found = entry;
    }
  }
  // Only the iterator is given back here. The entry stays under the list's reference, so a caller
  // that needs it beyond a removal must retain it first.
  iterator->release();
  return found;
}

class StringListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(list, nullptr);
    for (const char* text : {"beta", "alpha", "Beta", "alpha"}) {
      ASSERT_TRUE(list->add(String(text)));
    }
  }
  void TearDown() override { list->release(); }

  // The test framework builds a new fixture object for every test, so this initializer runs again
  // and no test sees another's changes.
  StringList* list = static_cast<StringList*>(StringList::metaClass.createObject());
};

TEST_F(StringListTest, KeepsTheTextsInOrder) {
  EXPECT_EQ(textsOf(*list), (std::vector<std::string>{"beta", "alpha", "Beta", "alpha"}));
  EXPECT_FALSE(list->isEmpty());
}

TEST_F(StringListTest, AtOutOfRangeGivesTheEmptyString) {
  // With four entries the last index is 3, so 4 is the first one past the end.
  EXPECT_TRUE(list->at(4).isEmpty());
  EXPECT_TRUE(list->at(-1).isEmpty());
  EXPECT_TRUE(list->at(1000).isEmpty());
}

TEST_F(StringListTest, ContainsComparesCaseSensitively) {
  EXPECT_TRUE(list->contains(String("Beta")));
  EXPECT_TRUE(list->contains(String("beta")));
  EXPECT_FALSE(list->contains(String("ALPHA")));
  EXPECT_FALSE(list->contains(String()));
}

TEST_F(StringListTest, RemoveTakesOutAndReleasesOnlyTheFirstMatch) {
  Boxed::String* firstAlpha = entryOf(*list, "alpha");
  ASSERT_NE(firstAlpha, nullptr);
  // Without this extra reference the removal would drop the last one, and the count below would be
  // read from a destroyed object.
  firstAlpha->retain();  // to watch it go

  ASSERT_TRUE(list->remove(String("alpha")));
  EXPECT_EQ(firstAlpha->getRetainCount(), 1u) << "the list released its entry";
  EXPECT_EQ(firstAlpha->release(), 0u);
  // The second alpha moves from index 3 to index 2.
  EXPECT_EQ(textsOf(*list), (std::vector<std::string>{"beta", "Beta", "alpha"}));

  EXPECT_FALSE(list->remove(String("BETA")));
  EXPECT_FALSE(list->remove(String("gamma")));
  EXPECT_EQ(list->count(), 3) << "a failed remove changes nothing";
}

TEST_F(StringListTest, CloneHoldsItsOwnEntries) {
  Object* cloned = list->clone();
  ASSERT_TRUE(cloned->isClass(StringList::metaClass));
  auto* copy = static_cast<StringList*>(cloned);
  EXPECT_EQ(textsOf(*copy), textsOf(*list));
  // Compared by address, because equal texts would also be found if both lists shared their
  // entries.
  EXPECT_NE(entryOf(*copy, "beta"), entryOf(*list, "beta"));

  copy->remove(String("beta"));
  copy->add(String("gamma"));
  EXPECT_EQ(textsOf(*list), (std::vector<std::string>{"beta", "alpha", "Beta", "alpha"}));
  copy->release();
  EXPECT_EQ(list->at(0), String("beta")) << "the source outlives its clone intact";
}

TEST_F(StringListTest, SavedEntriesLoadBackInOrder) {
  Attributes attributes;
  ASSERT_TRUE(list->save(Storage(attributes)));
  EXPECT_EQ(list->count(), 4) << "saving leaves the list as it was";

  auto* loaded = new StringList;
  ASSERT_TRUE(loaded->load(Storage(attributes)));
  EXPECT_EQ(textsOf(*loaded), textsOf(*list));
  loaded->release();
}

TEST_F(StringListTest, LoadAppendsAndSkipsEverythingButBoxedStrings) {
  Attributes attributes;
  // The creation reference stays with the test, since kShare lets the queue take its own. The
  // boxed strings use kAdopt and hand theirs over.
  Object* stranger = Object::createInstance();
  Variant value;
  attributes.queueObject("", new Boxed::String(String("one")), AttributeFlags::kAdopt);
  attributes.queueAttribute("", value.setString(String("a plain text")), 0);
  attributes.queueObject("", stranger, AttributeFlags::kShare);
  attributes.queueAttribute("", value.setInt(5), 0);
  attributes.queueObject("", new Boxed::String(String("two")), AttributeFlags::kAdopt);

  ASSERT_TRUE(list->load(Storage(attributes)));
  // Five values are queued and two are boxed strings, so the four texts grow to six.
  EXPECT_EQ(textsOf(*list), (std::vector<std::string>{"beta", "alpha", "Beta", "alpha", "one", "two"}));
  EXPECT_EQ(stranger->getRetainCount(), 1u) << "a skipped object is released";
  EXPECT_EQ(stranger->release(), 0u);

  Variant rest;
  EXPECT_FALSE(attributes.unqueueAttribute("", rest)) << "the queue is used up";
}

TEST_F(StringListTest, LoadedEntriesAreOwnedOnce) {
  Attributes attributes;
  auto* entry = new Boxed::String(String("kept"));
  entry->retain();  // to watch it
  attributes.queueObject("", entry, AttributeFlags::kAdopt);

  auto* loaded = new StringList;
  loaded->load(Storage(attributes));
  // Creation and retain make two references; adopting and loading only pass one along. A load that
  // retained the entry again would show three.
  EXPECT_EQ(entry->getRetainCount(), 2u) << "the list's reference and ours";
  loaded->release();
  EXPECT_EQ(entry->release(), 0u);
}

TEST_F(StringListTest, AddWithoutMemoryChangesNothing) {
  const String text("delta");
  {
    // The text is built before this scope, so the failing heap covers only the add call.
    Testing::FailingHeap failing(1);
    EXPECT_FALSE(list->add(text));
  }
  EXPECT_EQ(list->count(), 4);
  EXPECT_FALSE(list->contains(text));
}

TEST(StringListStorage, NoListToReadOrWriteIsAFailure) {
  auto* list = new StringList;
  // The list is empty but valid, so the failure comes from the storage alone.
  EXPECT_FALSE(list->save(Storage()));
  EXPECT_FALSE(list->load(Storage()));
  list->release();
}

}  // namespace
}  // namespace QEL
