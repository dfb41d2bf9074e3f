/*
 * Runs one set of tests over StringDictionary and CStringDictionary through typed fixtures, then
 * tests the Association objects that carry their entries in storage. Overloads of fill and
 * entriesOf hide the different string types, so the test bodies deal in ordered lists of key and
 * value pairs. Saving queues one Association per entry under the empty name of an Attributes list,
 * and loading walks that queue without emptying it. The fixture keeps the dictionaries it made and
 * releases them after the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/containers/association.h"
#include "foundation/storage/attributes.h"
#include "foundation/containers/cstringdictionary.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/object/storage.h"
#include "foundation/containers/stringdictionary.h"

namespace QEL {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string ascii(const String& text) { return MutableCString::fromString(text).str(); }
std::string ascii(IStringObject* text) { return ascii(String(text)); }

// Returns void because ASSERT_EQ requires it; a failed assertion leaves this function but not the
// test that called it.
void fill(StringDictionary& dictionary, const Entries& entries) {
  for (const auto& [key, value] : entries) {
    // The temporary String objects live until the end of the whole expression, so the pointers
    // from object() stay valid during set.
    ASSERT_EQ(dictionary.set(String(key.c_str()).object(), String(value.c_str()).object()), kResultOk);
  }
}

void fill(CStringDictionary& dictionary, const Entries& entries) {
  for (const auto& [key, value] : entries) {
    ASSERT_EQ(dictionary.set(key.c_str(), value.c_str()), kResultOk);
  }
}

// Reads by index, so comparing two results checks the order of the entries as well as their
// content.
Entries entriesOf(const StringDictionary& dictionary) {
  Entries entries;
  for (int i = 0; i < dictionary.count(); ++i) {
    entries.emplace_back(ascii(dictionary.keyAt(i)), ascii(dictionary.valueAt(i)));
  }
  return entries;
}

Entries entriesOf(const CStringDictionary& dictionary) {
  Entries entries;
  for (int i = 0; i < dictionary.count(); ++i) {
    entries.emplace_back(dictionary.keyAt(i), dictionary.valueAt(i));
  }
  return entries;
}

// The Associations of the unnamed queue, in order.
Entries queuedAssociations(const Attributes& attributes) {
  Entries entries;
  // Storage is built from a non-const list, hence the cast; walking the queue takes nothing out of
  // it.
  Association::forEachQueued(Storage(const_cast<Attributes&>(attributes)), [&](const Association& entry) {
    entries.emplace_back(ascii(entry.getKey()), ascii(entry.getValue()));
  });
  return entries;
}

// The two wrappers behave alike; each test runs for both.
template <class Dictionary>
class DictionaryTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so tests do not release what make returned.
  void TearDown() override {
    for (Dictionary* dictionary : made) {
      dictionary->release();
    }
  }

  Dictionary* make(const Entries& entries = {}) {
    // Creates the object through the class record, so the creation function is exercised by each
    // test that uses make.
    auto* dictionary = static_cast<Dictionary*>(Dictionary::metaClass.createObject());
    // Recorded before filling, so the dictionary is released even when fill fails. The caller gets
    // a borrowed pointer.
    made.push_back(dictionary);
    fill(*dictionary, entries);
    return dictionary;
  }

  // Holds one reference to each entry, given back in TearDown. A clone has to be added by hand.
  std::vector<Dictionary*> made;
};

using DictionaryTypes = ::testing::Types<StringDictionary, CStringDictionary>;
TYPED_TEST_SUITE(DictionaryTest, DictionaryTypes);

TYPED_TEST(DictionaryTest, ForwardsToTheLibraryDictionary) {
  // The key b is set twice: two entries remain, and b keeps the first place with its newer value
  // "two".
  TypeParam* dictionary = this->make({{"b", "2"}, {"a", "1"}, {"b", "two"}});
  EXPECT_STREQ(dictionary->getTypeInfo().getClassName(), TypeParam::metaClass.getClassName());
  EXPECT_EQ(entriesOf(*dictionary), (Entries{{"b", "two"}, {"a", "1"}})) << "a key set again keeps its place";

  TypeParam* other = this->make({{"x", "9"}});
  // copyFrom replaces what was there, so x is gone afterwards.
  ASSERT_EQ(other->copyFrom(dictionary), kResultOk);
  EXPECT_EQ(entriesOf(*other), entriesOf(*dictionary));

  dictionary->removeAll();
  EXPECT_EQ(dictionary->count(), 0);
  // Emptying the source leaves the copy alone, so the two share no entries.
  EXPECT_EQ(entriesOf(*other), (Entries{{"b", "two"}, {"a", "1"}}));
}

TYPED_TEST(DictionaryTest, AnswersItsDictionaryInterface) {
  TypeParam* dictionary = this->make({{"k", "v"}});
  using Interface = std::remove_pointer_t<decltype(dictionary->asDictionary())>;
  // The interface type is taken from what asDictionary returns, as it differs between the two
  // wrappers.
  Interface* answered = nullptr;
  ASSERT_EQ(queryInterfaceOf(dictionary->asUnknown(), &answered), kResultOk);
  EXPECT_EQ(answered, dictionary->asDictionary());
  EXPECT_EQ(dictionary->getRetainCount(), 2u);
  EXPECT_EQ(answered->count(), 1);
  // Gives back the query's reference; otherwise the release in TearDown would not free the object.
  answered->release();
}

TYPED_TEST(DictionaryTest, CloneIsAnIndependentCopy) {
  TypeParam* dictionary = this->make({{"one", "1"}, {"two", "2"}});
  auto* copy = static_cast<TypeParam*>(dictionary->clone());
  // clone returns a new reference that make knows nothing of, so it is handed to the fixture here.
  this->made.push_back(copy);
  ASSERT_TRUE(copy->isClass(TypeParam::metaClass));
  EXPECT_EQ(entriesOf(*copy), entriesOf(*dictionary));

  fill(*copy, {{"one", "changed"}});
  EXPECT_EQ(entriesOf(*dictionary), (Entries{{"one", "1"}, {"two", "2"}}));
}

struct EqualityCase {
  const char* name;
  Entries left;
  Entries right;
  bool equal;
};

const EqualityCase kEqualityCases[] = {
    {"BothEmpty", {}, {}, true},
    {"SameEntries", {{"a", "1"}, {"b", "2"}}, {{"a", "1"}, {"b", "2"}}, true},
    {"OtherOrder", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, {{"c", "3"}, {"a", "1"}, {"b", "2"}}, true},
    {"OtherValue", {{"a", "1"}, {"b", "2"}}, {{"a", "1"}, {"b", "3"}}, false},
    {"ValueInOtherCase", {{"a", "x"}}, {{"a", "X"}}, false},
    {"KeyInOtherCase", {{"a", "1"}}, {{"A", "1"}}, false},
    {"OneMore", {{"a", "1"}}, {{"a", "1"}, {"b", "2"}}, false},
    // The same count, but each side lacks a key of the other: an absent key
    // is no key with an empty value.
    {"AbsentKeyAgainstEmptyValue", {{"a", ""}, {"b", ""}}, {{"a", ""}, {"c", ""}}, false},
    {"EmptyValuesUnderTheSameKeys", {{"a", ""}, {"b", ""}}, {{"b", ""}, {"a", ""}}, true},
};

// Adds nothing to the base fixture; it gives the equality tests a suite name of their own.
template <class Dictionary>
class DictionaryEquality : public DictionaryTest<Dictionary> {};
TYPED_TEST_SUITE(DictionaryEquality, DictionaryTypes);

TYPED_TEST(DictionaryEquality, SameKeysWithSameValuesInAnyOrder) {
  for (const EqualityCase& equalityCase : kEqualityCases) {
    SCOPED_TRACE(equalityCase.name);
    TypeParam* left = this->make(equalityCase.left);
    TypeParam* right = this->make(equalityCase.right);
    // Asked both ways, because a comparison that walks the keys of one side could miss a key that
    // just the other side has.
    EXPECT_EQ(left->equals(*right), equalityCase.equal);
    EXPECT_EQ(right->equals(*left), equalityCase.equal) << "equality is symmetric";
  }
}

TYPED_TEST(DictionaryEquality, AnythingElseIsEqualOnlyToItself) {
  TypeParam* dictionary = this->make();
  EXPECT_TRUE(dictionary->equals(*dictionary));
  Object* plain = Object::createInstance();
  EXPECT_FALSE(dictionary->equals(*plain));
  plain->release();

  // Made with new because the fixture creates one class per run, while this check needs both at
  // once. They are released by hand below.
  StringDictionary* strings = new StringDictionary;
  CStringDictionary* texts = new CStringDictionary;
  EXPECT_FALSE(strings->equals(*texts)) << "two empty dictionaries of different kinds";
  EXPECT_FALSE(texts->equals(*strings));
  strings->release();
  texts->release();
}

TYPED_TEST(DictionaryTest, SavesOneAssociationPerEntryInOrder) {
  // The keys are not in alphabetical order, to show that saving follows the order of insertion,
  // and an entry with an empty value is saved as well.
  TypeParam* dictionary = this->make({{"zeta", "last letter"}, {"alpha", ""}});
  Attributes attributes;
  ASSERT_TRUE(dictionary->save(Storage(attributes)));
  EXPECT_EQ(queuedAssociations(attributes), (Entries{{"zeta", "last letter"}, {"alpha", ""}}));
}

TYPED_TEST(DictionaryTest, LoadReplacesTheEntriesAndLeavesTheQueueAsItWas) {
  Attributes attributes;
  Variant value;
  // With kAdopt the list takes over the reference of the new object, so the test does not release
  // it.
  attributes.queueObject("", new Association(String("k1"), String("v1")), AttributeFlags::kAdopt);
  attributes.queueAttribute("", value.setString(String("not an entry")), 0);
  // Neither the text queued above nor this plain object is an Association, and load has to pass
  // over both without failing.
  Object* stranger = Object::createInstance();
  attributes.queueObject("", stranger, AttributeFlags::kAdopt);
  attributes.queueObject("", new Association(String("k2"), String("v2")), AttributeFlags::kAdopt);
  attributes.queueObject("", new Association(String("k1"), String("again")), AttributeFlags::kAdopt);

  TypeParam* dictionary = this->make({{"old", "gone"}});
  ASSERT_TRUE(dictionary->load(Storage(attributes)));
  // The old entry is gone. The second k1 overwrites the first but keeps its place, as repeated
  // calls of set would.
  EXPECT_EQ(entriesOf(*dictionary), (Entries{{"k1", "again"}, {"k2", "v2"}}));

  // A second reader finds the same entries.
  TypeParam* second = this->make();
  ASSERT_TRUE(second->load(Storage(attributes)));
  EXPECT_TRUE(second->equals(*dictionary));
}

TYPED_TEST(DictionaryTest, RoundTripThroughAttributes) {
  TypeParam* dictionary = this->make({{"name", "Gearbay"}, {"empty", ""}, {"number", "42"}});
  Attributes attributes;
  ASSERT_TRUE(dictionary->save(Storage(attributes)));
  TypeParam* loaded = this->make();
  ASSERT_TRUE(loaded->load(Storage(attributes)));
  EXPECT_EQ(entriesOf(*loaded), entriesOf(*dictionary));
}

TYPED_TEST(DictionaryTest, LoadWithoutAQueueEmptiesTheDictionary) {
  Attributes attributes;
  Variant value;
  attributes.setAttribute("", value.setInt(3), 0);  // a value, not a queue
  TypeParam* dictionary = this->make({{"a", "1"}});
  // Finding a plain value in place of a queue is no failure: load succeeds and leaves no entries.
  // Just a Storage without a list makes it return false.
  ASSERT_TRUE(dictionary->load(Storage(attributes)));
  EXPECT_EQ(dictionary->count(), 0);
  EXPECT_FALSE(dictionary->load(Storage())) << "no list to read";
  EXPECT_FALSE(dictionary->save(Storage()));
}

TEST(CStringDictionaryStorage, TextsTravelAsAscii) {
  auto* dictionary = new CStringDictionary;
  dictionary->set("path", "C:/Program Files");
  Attributes attributes;
  dictionary->save(Storage(attributes));

  Variant queued;
  // Takes the entry out of the queue, unlike load, which leaves it there.
  ASSERT_TRUE(attributes.unqueueAttribute("", queued));
  // Borrowed from queued, so it is not released here. The cast gives null for an object of another
  // class, which is checked next.
  Association* entry = castObject<Association>(queued.object);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->getKey() == String("path"));
  EXPECT_TRUE(entry->getValue() == String("C:/Program Files"));
  dictionary->release();
}

TEST(AssociationStorage, KeyAndValueAreStoredAsTexts) {
  auto* association = static_cast<Association*>(Association::metaClass.createObject());
  ASSERT_NE(association, nullptr);
  EXPECT_TRUE(association->getKey().isEmpty());
  EXPECT_TRUE(association->getValue().isEmpty());

  auto* stored = new Association(String("colour"), String("blue"));
  Attributes attributes;
  ASSERT_TRUE(stored->save(Storage(attributes)));
  Variant value;
  ASSERT_TRUE(attributes.getAttribute(value, "key"));
  // Both parts must be stored as texts and not as numbers or objects.
  EXPECT_EQ(value.valueType(), VariantRecord::kString);
  ASSERT_TRUE(attributes.getAttribute(value, "value"));
  EXPECT_EQ(value.valueType(), VariantRecord::kString);

  // Loads into the object created empty above, so the texts checked next can come from the
  // attributes alone.
  ASSERT_TRUE(association->load(Storage(attributes)));
  EXPECT_TRUE(association->getKey() == String("colour"));
  EXPECT_TRUE(association->getValue() == String("blue"));

  auto* copy = static_cast<Association*>(stored->clone());
  EXPECT_TRUE(copy->getValue() == String("blue"));
  copy->release();
  stored->release();
  association->release();
}

TEST(AssociationStorage, NumbersReadBackKeepTheirText) {
  // A document may give back a value that looks like a number as a number.
  Attributes attributes;
  Variant value;
  attributes.setAttribute("key", value.setInt(7), 0);
  attributes.setAttribute("value", value.setFloat(2.5), 0);
  auto* association = new Association(String("old"), String("old"));
  // Both numbers are turned into text, 7 into "7" and 2.5 into "2.5", where refusing them would
  // lose the entry.
  ASSERT_TRUE(association->load(Storage(attributes)));
  EXPECT_EQ(ascii(association->getKey()), "7");
  EXPECT_EQ(ascii(association->getValue()), "2.5");

  Attributes empty;
  // Succeeds without attributes and clears the "7" and "2.5" read before, so no old text is left
  // behind.
  ASSERT_TRUE(association->load(Storage(empty)));
  EXPECT_TRUE(association->getKey().isEmpty()) << "an absent attribute reads as the empty text";
  EXPECT_TRUE(association->getValue().isEmpty());
  association->release();
}

}  // namespace
}  // namespace QEL
