// The ordered dictionaries of texts: order, replacement, lookups after
// removal, copying, and who holds what.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qel/textvalues.h"
#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

using Text = std::optional<std::string>;

// Each char becomes one UTF-16 unit without any decoding, so this is right for ASCII text only.
// The keys and values that pass through here stay within ASCII.
std::u16string widened(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A null object becomes nullopt, which keeps a missing entry apart from one that holds empty text.
// Cutting every unit back to a char undoes widened for ASCII and would garble anything else.
Text narrowed(const IStringObject* object) {
  if (object == nullptr) {
    return std::nullopt;
  }
  std::u16string wide = textOf(object);
  return std::string(wide.begin(), wide.end());
}

// The result owns a copy of the characters, so a comparison no longer depends on what the
// dictionary does with its storage.
Text narrowed(const char* text) { return text != nullptr ? Text(text) : std::nullopt; }

// Both kinds of dictionary seen through the same plain-text operations, so
// every shared behaviour is tested once for each.
struct StringKind {
  using Dictionary = IStringDictionary;
  static Dictionary* create() { return QELCreateStringDictionary(); }
  // The caller's objects go away right after the call: the dictionary must
  // hold what it keeps.
  static tresult set(Dictionary* d, const std::string& key, const std::string& value) {
    // The temporary string objects last until the end of the full expression, so both pointers
    // stay valid while set runs and are given up before the caller looks at the dictionary.
    return d->set(makeString(widened(key)).get(), makeString(widened(value)).get());
  }
  static tresult setNullValue(Dictionary* d, const std::string& key) {
    return d->set(makeString(widened(key)).get(), nullptr);
  }
  // The value is a real object, so a failure can only be due to the null key.
  static tresult setNullKey(Dictionary* d) { return d->set(nullptr, makeString(u"v").get()); }
  static Text valueFor(Dictionary* d, const std::string& key) {
    return narrowed(d->valueFor(makeString(widened(key)).get()));
  }
  static Text keyAt(Dictionary* d, int index) { return narrowed(d->keyAt(index)); }
  static Text valueAt(Dictionary* d, int index) { return narrowed(d->valueAt(index)); }
  static bool remove(Dictionary* d, const std::string& key) { return d->remove(makeString(widened(key)).get()); }
  static bool lookupsOfNullAreHarmless(Dictionary* d) { return d->valueFor(nullptr) == nullptr && !d->remove(nullptr); }
};

// Offers the same static operations as StringKind under the same names, because the typed tests
// reach both through TypeParam. An operation that a typed test uses has to exist in both.
struct CStringKind {
  using Dictionary = ICStringDictionary;
  static Dictionary* create() { return QELCreateCStringDictionary(); }
  static tresult set(Dictionary* d, const std::string& key, const std::string& value) {
    // The extra copies die at the end of the statement. A dictionary that kept the caller's
    // pointers would be left with dangling ones, and the later checks would read them.
    return d->set(std::string(key).c_str(), std::string(value).c_str());
  }
  static tresult setNullValue(Dictionary* d, const std::string& key) { return d->set(key.c_str(), nullptr); }
  static tresult setNullKey(Dictionary* d) { return d->set(nullptr, "v"); }
  static Text valueFor(Dictionary* d, const std::string& key) { return narrowed(d->valueFor(key.c_str())); }
  static Text keyAt(Dictionary* d, int index) { return narrowed(d->keyAt(index)); }
  static Text valueAt(Dictionary* d, int index) { return narrowed(d->valueAt(index)); }
  static bool remove(Dictionary* d, const std::string& key) { return d->remove(key.c_str()); }
  static bool lookupsOfNullAreHarmless(Dictionary* d) { return d->valueFor(nullptr) == nullptr && !d->remove(nullptr); }
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// dictionary of the given kind.
template <class Kind>
class DictionaryBehaviour : public ::testing::Test {
 protected:
  using Dictionary = typename Kind::Dictionary;

  // A fatal failure in SetUp keeps the test body from running, so the bodies use the pointer
  // without checking it.
  void SetUp() override { ASSERT_TRUE(dictionary); }

  // "key=value" for every entry, in index order.
  std::vector<std::string> entriesOf(Dictionary* d) {
    std::vector<std::string> entries;
    for (int i = 0; i < d->count(); ++i) {
      // A missing key or value shows up as "<null>" in the compared text, where it can't be
      // mistaken for an empty one.
      entries.push_back(Kind::keyAt(d, i).value_or("<null>") + "=" + Kind::valueAt(d, i).value_or("<null>"));
    }
    return entries;
  }

  // ASSERT_EQ returns from this helper only. After a failed set the calling test still goes on,
  // with the entries stored up to that point.
  void fill(Dictionary* d, std::initializer_list<std::pair<const char*, const char*>> entries) {
    for (const auto& [key, value] : entries) {
      ASSERT_EQ(Kind::set(d, key, value), kResultOk);
    }
  }

  // The Ref takes over the reference that create returned and adds none; the release counts in the
  // interface test rely on this.
  Ref<Dictionary> dictionary{Kind::create()};
};

using Kinds = ::testing::Types<StringKind, CStringKind>;
// Every TYPED_TEST below runs once per kind, with TypeParam standing for that kind.
TYPED_TEST_SUITE(DictionaryBehaviour, Kinds);

TYPED_TEST(DictionaryBehaviour, KeepsInsertionOrderAndReplacesAKeySetAgainInPlace) {
  // The fixture is a base class that depends on the type parameter, so its members are only found
  // through this->.
  auto* d = this->dictionary.get();
  this->fill(d, {{"zeta", "1"}, {"alpha", "2"}, {"mid", "3"}});
  // "alpha" has to stay at index 1. Removing and appending it instead would give zeta, mid, alpha.
  ASSERT_EQ(TypeParam::set(d, "alpha", "changed"), kResultOk);
  EXPECT_EQ(this->entriesOf(d), (std::vector<std::string>{"zeta=1", "alpha=changed", "mid=3"}));
  EXPECT_EQ(TypeParam::valueFor(d, "alpha"), "changed");
}

TYPED_TEST(DictionaryBehaviour, KeysCompareExactly) {
  auto* d = this->dictionary.get();
  // These keys would collapse into one if lookups folded case and trimmed blanks. "KEY" is never
  // stored, so finding it would also mean that case was ignored.
  this->fill(d, {{"Key", "upper"}, {"key", "lower"}, {"key ", "blank"}});
  EXPECT_EQ(d->count(), 3);
  EXPECT_EQ(TypeParam::valueFor(d, "Key"), "upper");
  EXPECT_EQ(TypeParam::valueFor(d, "key"), "lower");
  EXPECT_EQ(TypeParam::valueFor(d, "KEY"), std::nullopt);
}

TYPED_TEST(DictionaryBehaviour, MissingEntriesReadAsNullAndBadArgumentsFail) {
  auto* d = this->dictionary.get();
  this->fill(d, {{"a", "1"}});
  // With one entry only index 0 is valid, so -1 and 1 are the nearest positions outside on either
  // side.
  EXPECT_EQ(TypeParam::keyAt(d, -1), std::nullopt);
  EXPECT_EQ(TypeParam::keyAt(d, 1), std::nullopt);
  EXPECT_EQ(TypeParam::valueAt(d, 1), std::nullopt);
  EXPECT_EQ(TypeParam::valueFor(d, "b"), std::nullopt);
  EXPECT_FALSE(TypeParam::remove(d, "b"));
  EXPECT_TRUE(TypeParam::lookupsOfNullAreHarmless(d));

  EXPECT_EQ(TypeParam::setNullKey(d), kResultFailed);
  EXPECT_EQ(d->copyFrom(nullptr), kResultFailed);
  // The refused calls must leave the dictionary as it was; a copyFrom that cleared its entries
  // before checking for null would fail here.
  EXPECT_EQ(this->entriesOf(d), (std::vector<std::string>{"a=1"}));
}

TYPED_TEST(DictionaryBehaviour, ANullValueIsStoredAsEmptyText) {
  auto* d = this->dictionary.get();
  ASSERT_EQ(TypeParam::setNullValue(d, "flag"), kResultOk);
  // The comparison is with an empty text, not with nullopt, so it also proves that the key is
  // present.
  EXPECT_EQ(TypeParam::valueFor(d, "flag"), "");
  EXPECT_EQ(TypeParam::valueAt(d, 0), "");
}

// Removing an entry moves the ones after it down; every lookup by key must
// still find its own entry afterwards.
TYPED_TEST(DictionaryBehaviour, RemovingKeepsTheOthersInOrderAndFindable) {
  auto* d = this->dictionary.get();
  this->fill(d, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
  EXPECT_TRUE(TypeParam::remove(d, "b"));
  EXPECT_EQ(this->entriesOf(d), (std::vector<std::string>{"a=1", "c=3", "d=4"}));
  // "c" moved from index 2 to 1 and "d" from 3 to 2. An index remembered from before the removal
  // would now give "4" for "c" and point past the end for "d".
  EXPECT_EQ(TypeParam::valueFor(d, "c"), "3");
  EXPECT_EQ(TypeParam::valueFor(d, "d"), "4");
  EXPECT_EQ(TypeParam::valueFor(d, "b"), std::nullopt);

  // A removed key that is set again counts as new and goes to the end, while "d" is still present
  // and keeps index 2.
  ASSERT_EQ(TypeParam::set(d, "b", "again"), kResultOk);
  ASSERT_EQ(TypeParam::set(d, "d", "40"), kResultOk);
  EXPECT_EQ(this->entriesOf(d), (std::vector<std::string>{"a=1", "c=3", "d=40", "b=again"}));

  d->removeAll();
  EXPECT_EQ(d->count(), 0);
  EXPECT_EQ(TypeParam::valueFor(d, "a"), std::nullopt);
  // An emptied dictionary has to accept a key it held before as a new first entry.
  ASSERT_EQ(TypeParam::set(d, "a", "fresh"), kResultOk);
  EXPECT_EQ(this->entriesOf(d), (std::vector<std::string>{"a=fresh"}));
}

TYPED_TEST(DictionaryBehaviour, ManyEntriesStayFindableThroughRemovals) {
  auto* d = this->dictionary.get();
  constexpr int kEntries = 2000;
  for (int i = 0; i < kEntries; ++i) {
    ASSERT_EQ(TypeParam::set(d, "k" + std::to_string(i), std::to_string(i)), kResultOk);
  }
  // This removes k0, k3 and so on up to k1998, which is 667 of the 2000 entries, and each removal
  // shifts all the entries behind it.
  for (int i = 0; i < kEntries; i += 3) {
    ASSERT_TRUE(TypeParam::remove(d, "k" + std::to_string(i)));
  }
  // Follows the position a surviving key should have: k1 is at 0, k2 at 1, k4 at 2.
  int index = 0;
  for (int i = 0; i < kEntries; ++i) {
    const std::string key = "k" + std::to_string(i);
    if (i % 3 == 0) {
      EXPECT_EQ(TypeParam::valueFor(d, key), std::nullopt) << key;
      continue;
    }
    // Fatal, because once one position is wrong all later ones would be reported as well.
    ASSERT_EQ(TypeParam::keyAt(d, index), key);
    EXPECT_EQ(TypeParam::valueFor(d, key), std::to_string(i)) << key;
    ++index;
  }
  // The index has counted the survivors, so both sides should be 1333.
  EXPECT_EQ(d->count(), index);
}

// Copying replaces: a URL assigned from another must end up with the other's
// parameters only.
TYPED_TEST(DictionaryBehaviour, CopyFromReplacesTheEntriesWithTheOthersInOrder) {
  auto* d = this->dictionary.get();
  Ref<typename TypeParam::Dictionary> source(TypeParam::create());
  this->fill(source.get(), {{"y", "1"}, {"x", "2"}});
  // "x" exists on both sides with another value and position, and "stale" only in the target. A
  // merge would keep "stale" and leave "x" in front of "y".
  this->fill(d, {{"x", "old"}, {"stale", "gone"}});

  ASSERT_EQ(d->copyFrom(source.get()), kResultOk);
  EXPECT_EQ(this->entriesOf(d), (std::vector<std::string>{"y=1", "x=2"}));
  EXPECT_EQ(TypeParam::valueFor(d, "stale"), std::nullopt);

  // The copy is independent of its source.
  ASSERT_EQ(TypeParam::set(source.get(), "y", "changed"), kResultOk);
  EXPECT_EQ(TypeParam::valueFor(d, "y"), "1");

  // Copying a dictionary onto itself must not clear the entries before they have been read.
  ASSERT_EQ(d->copyFrom(d), kResultOk);
  EXPECT_EQ(this->entriesOf(d), (std::vector<std::string>{"y=1", "x=2"}));
}

TYPED_TEST(DictionaryBehaviour, AnswersItsInterfaceAndUnknownOnly) {
  auto* d = this->dictionary.get();
  void* out = nullptr;
  ASSERT_EQ(d->queryInterface(TypeParam::Dictionary::iid, &out), kResultOk);
  EXPECT_EQ(out, d);
  ASSERT_EQ(d->queryInterface(kIUnknownUID, &out), kResultOk);
  // Each successful query added a reference to the one the fixture holds, making three. These two
  // releases bring the count back to one, which the fixture's Ref gives up later.
  EXPECT_EQ(d->release(), 2u);
  EXPECT_EQ(d->release(), 1u);
  // The pointer still holds the result of the previous query, so the null check below shows that a
  // refused query clears it.
  EXPECT_EQ(d->queryInterface(ITextFormatter::iid, &out), kNoInterface);
  EXPECT_EQ(out, nullptr);
}

// Reads the reference count by taking a reference and giving it straight back: release answers
// what remains, so the count ends where it began.
uint32_t countOf(IUnknown* object) {
  object->retain();
  return object->release();
}

TEST(StringDictionary, SharesValuesAndGivesThemBackWhenReplacedRemovedOrReleased) {
  Ref<IStringDictionary> d(QELCreateStringDictionary());
  auto first = makeString(u"first");
  auto second = makeString(u"second");
  auto key = makeString(u"k");
  // The count before the dictionary is involved is measured, not assumed, and all later checks are
  // relative to it.
  const uint32_t alone = countOf(first.get());

  ASSERT_EQ(d->set(key.get(), first.get()), kResultOk);
  EXPECT_EQ(d->valueFor(key.get()), first.get());
  EXPECT_EQ(countOf(first.get()), alone + 1);

  // Storing the same object again must change nothing overall. A leaked reference would show as
  // alone + 2, a lost one as alone.
  ASSERT_EQ(d->set(key.get(), first.get()), kResultOk) << "setting an entry to its own value";
  EXPECT_EQ(countOf(first.get()), alone + 1);

  ASSERT_EQ(d->set(key.get(), second.get()), kResultOk);
  EXPECT_EQ(countOf(first.get()), alone);
  EXPECT_EQ(countOf(second.get()), alone + 1);

  ASSERT_TRUE(d->remove(key.get()));
  EXPECT_EQ(countOf(second.get()), alone);

  ASSERT_EQ(d->set(key.get(), second.get()), kResultOk);
  d->removeAll();
  EXPECT_EQ(countOf(second.get()), alone);
}

TEST(StringDictionary, KeepsItsOwnCopyOfTheKey) {
  Ref<IStringDictionary> d(QELCreateStringDictionary());
  auto key = makeString(u"name");
  ASSERT_EQ(d->set(key.get(), makeString(u"v").get()), kResultOk);
  EXPECT_NE(d->keyAt(0), key.get());

  // A caller that reuses its key object in place does not rename the entry.
  key->assignChars(u"other", -1);
  EXPECT_EQ(textOf(d->keyAt(0)), u"name");
  EXPECT_NE(d->valueFor(makeString(u"name").get()), nullptr);
  // The key object now reads "other", and lookups go by text, so it no longer finds the entry it
  // was used to create.
  EXPECT_EQ(d->valueFor(key.get()), nullptr);
}

// Forwards to another dictionary, as the framework's wrapper does.
class ForwardingDictionary final : public IStringDictionary {
 public:
  // Only the bare pointer is kept and no reference is taken, so the target has to outlive the
  // wrapper.
  explicit ForwardingDictionary(IStringDictionary* target) : target_(target) {}
  // Every query is refused, so a dictionary that receives this wrapper can't ask it for a more
  // specific type and has to read it through the virtual methods below.
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // The object lives on the stack of the test, so the count is fixed and release never destroys
  // anything.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  int count() const override { return target_->count(); }
  IStringObject* keyAt(int index) const override { return target_->keyAt(index); }
  IStringObject* valueAt(int index) const override { return target_->valueAt(index); }
  IStringObject* valueFor(const IStringObject* key) const override { return target_->valueFor(key); }
  tresult set(const IStringObject* key, const IStringObject* value) override { return target_->set(key, value); }
  bool remove(const IStringObject* key) override { return target_->remove(key); }
  void removeAll() override { target_->removeAll(); }
  tresult copyFrom(const IStringDictionary* other) override { return target_->copyFrom(other); }

 private:
  IStringDictionary* target_;
};

TEST(StringDictionary, CopyFromAWrapperOfItselfKeepsTheEntries) {
  Ref<IStringDictionary> d(QELCreateStringDictionary());
  ASSERT_EQ(d->set(makeString(u"a").get(), makeString(u"1").get()), kResultOk);
  ASSERT_EQ(d->set(makeString(u"b").get(), makeString(u"2").get()), kResultOk);
  ForwardingDictionary wrapper(d.get());

  // The source is the target itself behind another address, so comparing the two pointers doesn't
  // reveal it. Clearing the target first would empty the source too and lose both entries.
  ASSERT_EQ(d->copyFrom(&wrapper), kResultOk);
  ASSERT_EQ(d->count(), 2);
  EXPECT_EQ(textOf(d->keyAt(0)), u"a");
  EXPECT_EQ(textOf(d->valueAt(1)), u"2");

  // And the other way round: a library dictionary copied into a wrapper's.
  Ref<IStringDictionary> target(QELCreateStringDictionary());
  // The call is forwarded, so the entries arrive in target, which is why the check reads from
  // there.
  ForwardingDictionary into(target.get());
  ASSERT_EQ(into.copyFrom(d.get()), kResultOk);
  EXPECT_EQ(textOf(target->valueFor(makeString(u"b").get())), u"2");
}

TEST(CStringDictionary, TextsOfAnEntrySurviveChangesToOthers) {
  Ref<ICStringDictionary> d(QELCreateCStringDictionary());
  ASSERT_EQ(d->set("first", "value"), kResultOk);
  // Both pointers are taken before 500 more entries are added and one is removed. Entries may move
  // in memory meanwhile, but the characters of an entry that isn't touched must stay where they
  // are.
  const char* key = d->keyAt(0);
  const char* value = d->valueFor("first");
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(d->set(("k" + std::to_string(i)).c_str(), "x"), kResultOk);
  }
  ASSERT_TRUE(d->remove("k0"));
  EXPECT_STREQ(key, "first");
  EXPECT_STREQ(value, "value");
}

TEST(CStringDictionary, SettingFromItsOwnTextsIsSafe) {
  Ref<ICStringDictionary> d(QELCreateCStringDictionary());
  ASSERT_EQ(d->set("a", "a long value that is not stored inline"), kResultOk);
  // The argument points into the very entry being replaced, so the new text has to be copied
  // before the old one is let go.
  ASSERT_EQ(d->set("a", d->valueFor("a")), kResultOk);
  EXPECT_STREQ(d->valueFor("a"), "a long value that is not stored inline");
  // The old value becomes a new key and the old key its value. Adding that second entry may make
  // the storage grow while both arguments still point into the first.
  ASSERT_EQ(d->set(d->valueAt(0), d->keyAt(0)), kResultOk);
  EXPECT_STREQ(d->valueFor("a long value that is not stored inline"), "a");
}

}  // namespace
}  // namespace QEL::Testing
