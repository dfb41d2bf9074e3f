/*
 * Checks the attribute list, its persistent variant, its name filter and its single entries.
 * Values enter through set, append, queue or take calls with flags that decide ownership, and the
 * tests read them back by name or index. Reference counts and a destroyed counter show who owns an
 * object after replacing, removing, copying or releasing. Long lists look names up through an
 * index while short ones are walked, so several tests run at sizes on both sides or compare
 * against a plain model. Other tests take memory away, destroy values that look back into their
 * list, or build lists on several threads. A small foreign list stands in where copying must work
 * through the interface alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/tests/containerfakes.h"
#include "foundation/tests/failingheap.h"
#include "foundation/values/attribute.h"
#include "foundation/storage/attributefilter.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/storage/persistentattributes.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/storage.h"

namespace QEL {
namespace {

using ContainerTesting::CountedItem;
using ContainerTesting::floatValue;
using ContainerTesting::intValue;
using ContainerTesting::objectValue;
using ContainerTesting::referencesOf;
using ContainerTesting::textValue;
using Testing::FailingHeap;

String textOf(const Variant& value) {
  String text;
  value.toText(text);
  return text;
}

std::string utf8(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

// The marker for a missing name cannot be confused with an entry that exists but holds an empty
// text.
std::string textAt(const IAttributeList& list, const char* name) {
  Variant value;
  return list.getAttribute(value, name) ? utf8(textOf(value)) : "<absent>";
}

// An attribute list that is no Attributes: a plain vector of name and value,
// whose object values may be other FakeLists.
class FakeList final : public ContainerTesting::StackAttributeList {
 public:
  // Entries can be reached by index only: every lookup by name below answers false. Code that
  // copies from this list therefore has to walk it from 0 to the count.
  bool isEmpty() const override { return entries.empty(); }
  int countAttributes() const override { return static_cast<int>(entries.size()); }
  bool getAttributeName(MutableCString& name, int index) const override {
    if (index < 0 || index >= countAttributes()) {
      return false;
    }
    name = MutableCString(entries[size_t(index)].first.c_str());
    return true;
  }
  bool getAttributeValue(Variant& value, int index) const override {
    if (index < 0 || index >= countAttributes()) {
      return false;
    }
    value = entries[size_t(index)].second;
    return true;
  }
  // Always adds, even when the name exists, so a test can build a list with repeated names. The
  // flags are applied by makeStoredValue before the value is kept.
  bool setAttribute(const MutableCString& name, const Variant& value, int flags) override {
    entries.emplace_back(name.str(), makeStoredValue(value, flags));
    return true;
  }
  bool appendAttribute(const MutableCString& name, const Variant& value, int flags) override {
    return setAttribute(name, value, flags);
  }
  bool getAttribute(Variant&, const MutableCString&) const override { return false; }
  bool queueAttribute(const MutableCString&, const Variant&, int) override { return false; }
  bool unqueueAttribute(const MutableCString&, Variant&) override { return false; }
  bool contains(const MutableCString&) const override { return false; }
  bool removeAttribute(const MutableCString&) override { return false; }
  void removeAll() override { entries.clear(); }

  // Kept in the order of the calls, which is also the order the index-based readers report.
  std::vector<std::pair<std::string, Variant>> entries;
};

Variant listValue(IAttributeList& list) {
  Variant value;
  // The value only borrows the list. These lists live on the test's stack, so no reference may
  // decide their lifetime.
  value.setObject(&list, false);
  return value;
}

// ---- entries and names ----

TEST(Attributes, SetKeepsNamesUniqueWhileAppendRepeatsThem) {
  Attributes list;
  EXPECT_TRUE(list.isEmpty());
  EXPECT_TRUE(list.setAttribute("a", intValue(1), 0));
  EXPECT_TRUE(list.setAttribute("a", intValue(2), 0));
  EXPECT_EQ(list.countAttributes(), 1);
  EXPECT_EQ(list.getInt("a"), 2);

  EXPECT_TRUE(list.appendAttribute("b", intValue(10), 0));
  EXPECT_TRUE(list.appendAttribute("b", intValue(20), 0));
  EXPECT_EQ(list.countAttributes(), 3);
  EXPECT_EQ(list.getInt("b"), 10) << "lookups find the first entry of a name";
  // Only the first "b" goes from 10 to 11; the second still holds 20. The removals below then take
  // the entries from the front, 11 before 20.
  EXPECT_TRUE(list.setAttribute("b", intValue(11), 0));
  EXPECT_EQ(list.countAttributes(), 3) << "set changes the first entry, adds none";

  EXPECT_TRUE(list.removeAttribute("b"));
  EXPECT_EQ(list.getInt("b"), 20) << "the second entry shows once the first is gone";
  EXPECT_TRUE(list.removeAttribute("b"));
  EXPECT_FALSE(list.removeAttribute("b"));
  EXPECT_FALSE(list.contains("b"));

  // A failed lookup must leave the caller's variable as it was, so a default put there beforehand
  // survives.
  Variant untouched = intValue(99);
  EXPECT_FALSE(list.getAttribute(untouched, "missing"));
  EXPECT_EQ(untouched.intValue, 99);
}

// Long lists find names through an index; whatever the mix of set, append,
// remove, copy and clear, every lookup must answer as a walk from the front
// would: the first entry of a name wins.
TEST(Attributes, LongListsFindTheFirstEntryOfANameAfterAnyChange) {
  using Model = std::vector<std::pair<std::string, int64_t>>;
  // The reference answer: a plain walk that stops at the first match. The pointer leads into the
  // model's own storage and is good only until the model changes.
  auto firstOf = [](const Model& model, const std::string& name) -> const int64_t* {
    for (const auto& entry : model) {
      if (entry.first == name) {
        return &entry.second;
      }
    }
    return nullptr;
  };
  Attributes list;
  Model model;
  // A fixed seed gives the same sequence of steps on each run, so the step number in a failure
  // message is enough to find it again.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t bound) {
    // A linear congruential step with unsigned wraparound. The low eight bits are dropped before
    // the modulo because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 4000; ++step) {
    const std::string name = "k" + std::to_string(next(40));
    const auto value = static_cast<int64_t>(step);
    // Of 20 outcomes, 6 set, 4 append, 3 remove, 1 copies, 1 may clear and 5 change nothing. With
    // only 40 names, repeated entries are common, and they are what makes the first-entry rule
    // hard to keep.
    switch (next(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        list.setAttribute(name.c_str(), intValue(value), 0);
        // The cast is sound because the model itself is not const; firstOf merely takes it as
        // such. Set overwrites the first match or adds at the end, just as the list should.
        if (auto* found = const_cast<int64_t*>(firstOf(model, name))) {
          *found = value;
        } else {
          model.emplace_back(name, value);
        }
        break;
      case 6:
      case 7:
      case 8:
      case 9:
        list.appendAttribute(name.c_str(), intValue(value), 0);
        model.emplace_back(name, value);
        break;
      case 10:
      case 11:
      case 12: {
        // Removal takes out the first match only, so a later entry of the same name becomes the
        // one that lookups find.
        auto it = model.begin();
        while (it != model.end() && it->first != name) {
          ++it;
        }
        EXPECT_EQ(list.removeAttribute(name.c_str()), it != model.end()) << "step " << step;
        if (it != model.end()) {
          model.erase(it);
        }
        break;
      }
      case 13: {
        // A copy carries its own index over the same entries.
        Attributes copy(list);
        // The list is emptied and rebuilt from its copy, while the model stays as it is. Entries,
        // order and repeats must all survive the round trip.
        list.removeAll();
        list.copyFrom(copy);
        break;
      }
      case 14:
        // Clearing happens in about one step of 200, a 20th times a 10th, which gives the list
        // time to grow between clears.
        if (next(10) == 0) {
          list.removeAll();
          model.clear();
        }
        break;
      default:
        break;
    }
    ASSERT_EQ(list.countAttributes(), static_cast<int>(model.size())) << "step " << step;
    // The probed name is drawn apart from the changed one, so names that a step should not have
    // affected are checked as well.
    const std::string probe = "k" + std::to_string(next(40));
    const int64_t* expected = firstOf(model, probe);
    ASSERT_EQ(list.contains(probe.c_str()), expected != nullptr) << probe << " at step " << step;
    if (expected != nullptr) {
      ASSERT_EQ(list.getInt(probe.c_str()), *expected) << probe << " at step " << step;
    }
  }
}

TEST(Attributes, NamesCompareByteForByteAndNullIsTheEmptyName) {
  Attributes list;
  list.setAttribute("Name", intValue(1), 0);
  list.setAttribute("name", intValue(2), 0);
  list.setAttribute("n\xE4me", intValue(3), 0);
  list.setAttribute("n\xC4me", intValue(4), 0);
  list.setAttribute(MutableCString(nullptr), intValue(5), 0);
  list.setAttribute("", intValue(6), 0);
  // Six calls make five entries: the null name and the empty name are the same, and the 6 replaced
  // the 5. The names that differ in case, or in one byte above ASCII, stay separate.
  EXPECT_EQ(list.countAttributes(), 5);
  EXPECT_EQ(list.getInt("Name"), 1);
  EXPECT_EQ(list.getInt("name"), 2);
  EXPECT_EQ(list.getInt("n\xE4me"), 3);
  EXPECT_EQ(list.getInt("n\xC4me"), 4);
  EXPECT_EQ(list.getInt(""), 6);

  const std::vector<std::string> expected = {"Name", "name", "n\xE4me", "n\xC4me", ""};
  for (int i = 0; i < list.countAttributes(); ++i) {
    // Starting from other text shows that the call overwrites the name, which matters most for the
    // last entry, whose name is empty.
    MutableCString name("stale");
    ASSERT_TRUE(list.getAttributeName(name, i));
    EXPECT_EQ(name.str(), expected[size_t(i)]);
  }
  MutableCString name;
  Variant value;
  // Valid indexes run from 0 to 4, so 5 is just past the end and -1 just before the start. Both
  // are refused.
  EXPECT_FALSE(list.getAttributeName(name, 5));
  EXPECT_FALSE(list.getAttributeValue(value, -1));
}

TEST(Attributes, TextStoredWithoutFlagsOutlivesTheCallersString) {
  Attributes list;
  {
    String text("kept");
    Variant borrowed;
    // The value points at the local string without a reference. Although no flag is given, the
    // entry must take its own hold on the text, unlike an object, which flag 0 leaves borrowed.
    borrowed.setString(text, false);
    list.setAttribute("t", borrowed, 0);
    text.assign("changed");
  }
  EXPECT_EQ(textAt(list, "t"), "kept");
}

// ---- ownership flags ----

struct OwnershipCase {
  int flags;
  // Tells whether the list should hold a different object from the one it was given.
  bool storesClone;
  uint32_t referencesAfterSet;  // of the caller's object, caller's own reference included
  const char* name;
};

TEST(Attributes, ObjectValuesFollowTheOwnershipFlags) {
  // The table pins what each flag does to the caller's count. Adopting leaves 1 because the same
  // reference changes hands, and cloning leaves 1 because it goes to a new object. Sharing gives
  // 2, and with both flags set adopting decides.
  const OwnershipCase cases[] = {
      {0, false, 1, "borrowed"},
      {AttributeFlags::kAdopt, false, 1, "adopted"},
      {AttributeFlags::kClone, true, 1, "cloned"},
      {AttributeFlags::kShare, false, 2, "shared"},
      {AttributeFlags::kAdopt | AttributeFlags::kShare, false, 1, "adopt wins over share"},
  };
  for (const OwnershipCase& c : cases) {
    int destroyed = 0;
    auto* item = new CountedItem(7, &destroyed);
    auto* list = new Attributes;
    list->setAttribute("o", objectValue(item), c.flags);
    IScriptObject* stored = list->getObject("o");
    ASSERT_NE(stored, nullptr) << c.name;
    EXPECT_EQ(stored != static_cast<IScriptObject*>(item), c.storesClone) << c.name;
    EXPECT_EQ(referencesOf(item), c.referencesAfterSet) << c.name;

    // An adopted item is gone once the list is released, so its pointer must not be touched after
    // that. In the other cases the caller still has a reference to give back.
    const bool adopted = (c.flags & AttributeFlags::kAdopt) != 0;
    list->release();
    // The counter reaches 1 for an adopted item and also for a clone, which reports to the same
    // counter as its source. Borrowed and shared items outlive the list, so it stays 0.
    EXPECT_EQ(destroyed, adopted ? 1 : (c.storesClone ? 1 : 0)) << c.name << ": only what the list owned goes";
    if (!adopted) {
      EXPECT_EQ(referencesOf(item), 1u) << c.name;
      item->release();
    }
  }
}

TEST(Attributes, AdoptedObjectIsReleasedExactlyOnceWhenReplacedOrRemoved) {
  int destroyed = 0;
  Attributes list;
  list.setObjectAttribute("replaced", new CountedItem(1, &destroyed));
  list.setObjectAttribute("removed", new CountedItem(2, &destroyed));
  list.setObjectAttribute("cleared", new CountedItem(3, &destroyed));
  EXPECT_EQ(destroyed, 0);

  // An entry can lose its object in three ways: a new value under the name, removal by name, and
  // clearing the list. The counter goes up by exactly one each time.
  list.setAttribute("replaced", intValue(0), 0);
  EXPECT_EQ(destroyed, 1);
  list.removeAttribute("removed");
  EXPECT_EQ(destroyed, 2);
  list.removeAll();
  EXPECT_EQ(destroyed, 3);
  EXPECT_TRUE(list.isEmpty());
}

TEST(Attributes, ReleasingTheRootFreesTheWholeTree) {
  int destroyed = 0;
  auto* root = new Attributes;
  auto* child = new Attributes;
  auto* grandchild = new Attributes;
  grandchild->setObjectAttribute("leaf", new CountedItem(1, &destroyed));
  child->setObjectAttribute("grandchild", grandchild);
  // One item sits two lists deep and the other inside a queue in the child list. A counter of 2
  // after a single release shows that ownership runs through both kinds of container.
  child->queueObject("queue", new CountedItem(2, &destroyed), AttributeFlags::kAdopt);
  root->setObjectAttribute("child", child);
  root->release();
  EXPECT_EQ(destroyed, 2);
}

TEST(Attributes, EntryThatFindsNoMemoryIsNotAddedAndReportsFailure) {
  int destroyed = 0;
  Attributes list;
  list.setAttribute("kept", intValue(1), 0);
  // The item is created before memory is taken away, so the call that fails is the one that stores
  // it.
  auto* item = new CountedItem(1, &destroyed);
  {
    FailingHeap heap;
    // By adopting, the caller has already given up its reference. On failure the list has to
    // release it, because nobody else would.
    EXPECT_FALSE(list.setObjectAttribute("new", item));
  }
  EXPECT_EQ(list.countAttributes(), 1);
  EXPECT_EQ(destroyed, 1) << "an adopted reference is not leaked when no entry takes it";

  auto* borrowed = new CountedItem(2, &destroyed);
  {
    FailingHeap heap;
    // Sharing works the other way round: the caller keeps its own reference, so a failed append
    // must leave the count at 1. The existing "kept" entry plays no part, since append does not
    // reuse it.
    EXPECT_FALSE(list.appendAttribute("kept", objectValue(borrowed), AttributeFlags::kShare));
  }
  EXPECT_EQ(referencesOf(borrowed), 1u) << "a shared value stays the caller's";
  borrowed->release();
}

// Taking a value leaves the list holding what appendAttribute(name, value, 0)
// or queue(value, 0) would, without a reference taken on the way: the
// caller's reference passes to the entry, and the source is left empty.
TEST(Attributes, TakingAValuePassesItsReferenceToTheEntry) {
  // Both ways of taking a value run through the same steps, the entry of a list and the entry of a
  // queue, so they cannot drift apart unnoticed.
  for (const bool intoQueue : {false, true}) {
    const char* road = intoQueue ? "queue" : "list";
    int destroyed = 0;
    auto* owned = new CountedItem(1, &destroyed);
    auto* borrowed = new CountedItem(2, &destroyed);
    String borrowedText("borrowed text");
    // Five kinds of value: a number, a text with its own reference, a borrowed text, an object
    // with its own reference and a borrowed object.
    std::vector<Variant> values(5);
    values[0] = intValue(7);
    values[1] = textValue("owned text");
    values[2].setString(borrowedText, false);
    values[3].setObject(owned->asUnknown(), true);
    owned->release();  // the value holds the only reference
    values[4] = objectValue(borrowed);

    auto* list = new Attributes;
    auto* queue = new AttributeQueue;
    for (Variant& value : values) {
      EXPECT_TRUE(intoQueue ? queue->queueTaking(value) : list->appendTaking("v", value)) << road;
      // An emptied source is what proves the move: had the value kept its reference too, the owned
      // item would have two.
      EXPECT_EQ(value.valueType(), VariantRecord::kEmpty) << road;
    }
    // Changing the string afterwards must not reach the stored text, which is read back below as
    // it was when taken.
    borrowedText.assign("changed");
    EXPECT_EQ(referencesOf(owned), 1u) << road << ": the entry holds the reference the value had";
    EXPECT_EQ(referencesOf(borrowed), 1u) << road << ": a borrowed object stays borrowed";

    std::vector<Variant> stored;
    for (int index = 0; index < 5; ++index) {
      Variant out;
      // The list is read by index because all five entries share the name "v", and a lookup would
      // find just the first.
      ASSERT_TRUE(intoQueue ? queue->unqueue(out) : list->getAttributeValue(out, index)) << road;
      stored.push_back(out);
    }
    EXPECT_EQ(stored[0].intValue, 7) << road;
    String text;
    EXPECT_EQ(MutableCString::fromString(stored[1].toString(text), kEncodingUtf8).str(), std::string("owned text"));
    EXPECT_TRUE(stored[2].isOwning()) << road << ": a text is always held with a reference of the entry's own";
    EXPECT_EQ(MutableCString::fromString(stored[2].toString(text), kEncodingUtf8).str(), std::string("borrowed text"));
    EXPECT_EQ(stored[3].object, owned->asUnknown()) << road;
    EXPECT_FALSE(stored[4].isOwning()) << road;
    // The copies taken out hold references of their own. They have to go before the containers do,
    // or the owned item would survive and the counter would stay 0.
    stored.clear();
    list->release();
    queue->release();
    EXPECT_EQ(destroyed, 1) << road << ": the taken object goes with its entry";
    borrowed->release();
  }

  // Without memory for an entry the value stays the caller's.
  Attributes list;
  auto* queue = new AttributeQueue;
  Variant text = textValue("kept");
  {
    FailingHeap heap;
    EXPECT_FALSE(list.appendTaking("v", text));
  }
  {
    FailingHeap heap;
    EXPECT_FALSE(queue->queueTaking(text));
  }
  // The value is still a text after both failures, so the first failed call handed it back intact
  // to the second.
  EXPECT_EQ(text.valueType(), VariantRecord::kString);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(queue->count(), 0);
  queue->release();
}

// ---- copying ----

TEST(Attributes, CopyFromAttributesIsDeep) {
  int destroyed = 0;
  Attributes source;
  auto* nested = new Attributes;
  nested->setString("inner", "original");
  source.setObjectAttribute("nested", nested);
  source.setObjectAttribute("owned", new CountedItem(5, &destroyed));
  auto* borrowed = new CountedItem(6, &destroyed);
  source.setObject("borrowed", borrowed->asUnknown(), 0);
  source.setString("text", "hello");
  // A second entry of the same name at index 4. Set would have overwritten the first, so append is
  // needed to get the repeat that the copy must keep.
  source.appendAttribute("text", textValue("second"), 0);

  Attributes copy;
  // An entry that was there before the copy and must be gone after it, as copyFrom replaces the
  // whole content.
  copy.setFlag("dropped");
  copy.copyFrom(source);
  EXPECT_FALSE(copy.contains("dropped"));
  EXPECT_EQ(copy.countAttributes(), 5);
  // Objects are equal only when they are the same object, so a deep copy that holds objects of its
  // own cannot equal its source.
  EXPECT_FALSE(copy.equals(source)) << "the nested list and the owned object are new objects";

  auto* copiedNested = castObject<Attributes>(copy.getObject("nested"));
  ASSERT_NE(copiedNested, nullptr);
  EXPECT_NE(copiedNested, nested);
  // Changing the copied nested list and then reading the source one shows that no level of the
  // tree is shared.
  copiedNested->setString("inner", "changed");
  EXPECT_EQ(textAt(*nested, "inner"), "original");

  auto* copiedOwned = castObject<CountedItem>(copy.getObject("owned"));
  ASSERT_NE(copiedOwned, nullptr);
  EXPECT_NE(copiedOwned->asUnknown(), castObject<CountedItem>(source.getObject("owned"))->asUnknown());
  EXPECT_EQ(copiedOwned->value, 5);
  EXPECT_EQ(castObject<CountedItem>(copy.getObject("borrowed")), borrowed) << "a borrowed object stays borrowed";
  // The count stays at 1 although two lists now point at the item, as neither of them holds a
  // reference to it.
  EXPECT_EQ(referencesOf(borrowed), 1u);

  Variant second;
  ASSERT_TRUE(copy.getAttributeValue(second, 4));
  EXPECT_EQ(utf8(textOf(second)), "second") << "repeated names survive a copy";

  // Emptying the source destroys its own item, while the copy's item lives on and the copied text
  // remains readable.
  source.removeAll();
  EXPECT_EQ(destroyed, 1) << "only the source's owned object went";
  EXPECT_EQ(textAt(copy, "text"), "hello");
  borrowed->release();
}

TEST(Attributes, CopyConstructorAndCloneAreDeep) {
  Attributes source;
  auto* nested = new Attributes;
  nested->setFlag("flag");
  source.setObjectAttribute("nested", nested);

  Attributes copy(source);
  auto* clone = static_cast<Attributes*>(source.clone());
  // The copy constructor and clone() have to give the same result, so both are held to the same
  // checks.
  for (Attributes* made : {&copy, clone}) {
    auto* madeNested = castObject<Attributes>(made->getObject("nested"));
    ASSERT_NE(madeNested, nullptr);
    EXPECT_NE(madeNested, nested);
    // Equality works at this level because the nested list holds just a flag and no object that
    // would be compared by identity.
    EXPECT_TRUE(madeNested->equals(*nested));
  }
  EXPECT_TRUE(clone->isClass(Attributes::metaClass));
  clone->release();

  PersistentAttributes persistent;
  persistent.setFlag("x");
  Object* persistentClone = persistent.clone();
  // clone() is called through the derived object and must produce that class, not the base list it
  // extends.
  EXPECT_TRUE(persistentClone->isClass(PersistentAttributes::metaClass));
  EXPECT_TRUE(persistentClone->equals(persistent));
  persistentClone->release();
}

TEST(Attributes, CopyFromItselfOrFromItsOwnChildKeepsTheData) {
  Attributes list;
  list.setString("name", "value");
  // Copying starts by dropping the old entries. If source and target are the same list, that would
  // leave nothing to copy, so this case must keep the data.
  list.copyFrom(list);
  EXPECT_EQ(textAt(list, "name"), "value");

  auto* child = new Attributes;
  child->setString("inner", "kept");
  list.setObjectAttribute("child", child);
  list.copyFrom(*child);  // the child is held only by the entry that copyFrom removes first
  // The "child" entry is replaced by what the child contained, so a single entry named "inner" is
  // left.
  EXPECT_EQ(list.countAttributes(), 1);
  EXPECT_EQ(textAt(list, "inner"), "kept");

  PersistentAttributes persistent;
  persistent.setString("p", "kept");
  // Loading from a storage that wraps the list itself runs into the same danger as a copy from
  // itself.
  EXPECT_TRUE(persistent.load(Storage(persistent)));
  EXPECT_EQ(textAt(persistent, "p"), "kept");
}

TEST(Attributes, CopyFromForeignListTurnsNestedListsIntoAttributes) {
  int destroyed = 0;
  auto* item = new CountedItem(1, &destroyed);
  FakeList inner;
  inner.setAttribute("depth", intValue(2), 0);
  FakeList outer;
  outer.setAttribute("number", floatValue(1.5), 0);
  outer.setAttribute("nested", listValue(inner), 0);
  outer.setAttribute("item", objectValue(item), 0);
  outer.setAttribute("text", textValue("t"), 0);
  outer.setAttribute("number", intValue(3), 0);  // a repeated name: the later value wins

  Attributes list;
  list.setFlag("dropped");
  list.copyFrom(outer);
  // Five calls filled the foreign list, but "number" came twice and counts once here. This differs
  // from copying an Attributes, where repeated names are kept.
  EXPECT_EQ(list.countAttributes(), 4);
  EXPECT_FALSE(list.contains("dropped"));
  EXPECT_EQ(list.getInt("number"), 3);
  EXPECT_EQ(textAt(list, "text"), "t");

  auto* nested = castObject<Attributes>(list.getObject("nested"));
  ASSERT_NE(nested, nullptr) << "the foreign nested list became an Attributes";
  EXPECT_EQ(nested->getInt("depth"), 2);
  EXPECT_EQ(castObject<CountedItem>(list.getObject("item")), item);
  // One reference is the test's and one belongs to the new list. The foreign list merely borrowed
  // the item and adds nothing to the count.
  EXPECT_EQ(referencesOf(item), 2u) << "other objects are shared";

  list.removeAll();
  EXPECT_EQ(referencesOf(item), 1u);
  item->release();
}

TEST(Attributes, AddFromKeepsOtherEntriesAndAsksTheFilter) {
  Attributes source;
  source.setAttribute("a", intValue(1), 0);
  source.setAttribute("b", intValue(2), 0);
  source.setAttribute("c", intValue(3), 0);

  // With exclude off these names are the ones let through; with exclude on they are the ones held
  // back.
  const char* const names[] = {"a", "c"};
  struct Case {
    bool filtered;
    bool exclude;
    const char* expected;  // the values of a, b, c, keep
  };
  // In the second row b is filtered out and reads as 0 because the target has none. In the third
  // only b passes: a keeps the target's own 0, and c is absent and reads as 0 too. The 9 stays
  // throughout.
  const Case cases[] = {{false, false, "1 2 3 9"}, {true, false, "1 0 3 9"}, {true, true, "0 2 0 9"}};
  for (const Case& c : cases) {
    auto* filter = static_cast<AttributeFilter*>(AttributeFilter::metaClass.createObject());
    filter->setNames(names, 2, c.exclude);
    Attributes target;
    target.setAttribute("keep", intValue(9), 0);
    target.setAttribute("a", intValue(0), 0);
    // A null filter lets every entry through, and an entry of the same name in the target is
    // overwritten: a goes from 0 to 1.
    target.addFrom(source, c.filtered ? filter : nullptr);
    const std::string values = std::to_string(target.getInt("a")) + " " + std::to_string(target.getInt("b")) +
                               " " + std::to_string(target.getInt("c")) + " " +
                               std::to_string(target.getInt("keep"));
    EXPECT_EQ(values, c.expected) << "filtered " << c.filtered << " exclude " << c.exclude;
    filter->release();
  }
}

TEST(AttributeFilter, AcceptsByTheFirstMatchingNameAndTheExcludeFlag) {
  // The null at the end is a real item of the three, not a terminator. It counts as the empty
  // name, which is why "" is accepted when the list includes and refused when it excludes.
  const char* const names[] = {"alpha", "Beta", nullptr};
  struct Case {
    const char* name;
    bool exclude;
    bool accepted;
  };
  // "beta" is refused although "Beta" is listed, so matching minds the case. The exclude flag
  // simply turns each answer round.
  const Case cases[] = {{"alpha", false, true}, {"beta", false, false}, {"Beta", false, true}, {"", false, true},
                        {"gamma", false, false}, {"alpha", true, false}, {"gamma", true, true}, {"", true, false}};
  for (const Case& c : cases) {
    AttributeFilter* filter = castObject<AttributeFilter>(AttributeFilter::metaClass.createObject()->asUnknown());
    filter->setNames(names, 3, c.exclude);
    EXPECT_EQ(filter->accepts(c.name), c.accepted) << c.name << (c.exclude ? " excluded" : "");
    // The copy must keep both the names and the exclude flag, otherwise its answer would differ in
    // some rows.
    Object* copy = filter->clone();
    EXPECT_EQ(static_cast<AttributeFilter*>(copy)->accepts(c.name), c.accepted) << "a clone shares the names";
    copy->release();
    filter->release();
  }
  auto* empty = new AttributeFilter;
  EXPECT_FALSE(empty->accepts("anything")) << "a new filter has no names and accepts nothing";
  empty->release();
}

// ---- equality ----

TEST(Attributes, EqualsComparesNamesAndValuesInOrder) {
  auto* object = new CountedItem(1);
  auto* sameValueObject = new CountedItem(1);
  struct Case {
    Variant left;
    Variant right;
    bool equal;
    const char* name;
  };
  // 16777217 is 2 to the 24th plus 1, the first whole number a 32-bit float cannot hold; it rounds
  // to 16777216. Two integers still tell these numbers apart, but an integer against a double does
  // not, since that comparison goes through 32-bit floats.
  const Case cases[] = {
      {intValue(1), floatValue(1.0), true, "integer and double of the same number"},
      {intValue(16777217), intValue(16777216), false, "integers compare exactly"},
      {intValue(16777217), floatValue(16777216.0), true, "mixed numbers compare as 32-bit floats"},
      {textValue("a"), textValue("a"), true, "equal texts"},
      {textValue("a"), textValue("A"), false, "texts differ in case"},
      {intValue(1), textValue("1"), false, "number and text"},
      {objectValue(object), objectValue(object), true, "the same object"},
      {objectValue(object), objectValue(sameValueObject), false, "objects compare by identity"},
  };
  for (const Case& c : cases) {
    Attributes left;
    Attributes right;
    left.setAttribute("v", c.left, 0);
    right.setAttribute("v", c.right, 0);
    EXPECT_EQ(left.equals(right), c.equal) << c.name;
    // Each pair is compared from both sides, so a rule that looks at the type of one operand alone
    // would show up in the mixed rows.
    EXPECT_EQ(right.equals(left), c.equal) << c.name << " (reversed)";
  }
  object->release();
  sameValueObject->release();

  Attributes first;
  first.setAttribute("a", intValue(1), 0);
  first.setAttribute("b", intValue(2), 0);
  Attributes reordered;
  reordered.setAttribute("b", intValue(2), 0);
  reordered.setAttribute("a", intValue(1), 0);
  Attributes renamed;
  renamed.setAttribute("a", intValue(1), 0);
  renamed.setAttribute("B", intValue(2), 0);
  Attributes shorter;
  shorter.setAttribute("a", intValue(1), 0);
  PersistentAttributes persistent;
  persistent.setAttribute("a", intValue(1), 0);
  persistent.setAttribute("b", intValue(2), 0);
  // The three lists fail for different reasons: the order of the entries, the case of a name, and
  // the number of entries.
  EXPECT_FALSE(first.equals(reordered));
  EXPECT_FALSE(first.equals(renamed));
  EXPECT_FALSE(first.equals(shorter));
  EXPECT_TRUE(first.equals(persistent)) << "a subclass with the same entries";
  // An object of another class is a valid argument and simply compares as unequal.
  CountedItem notAList(1);
  EXPECT_FALSE(first.equals(notAList));
}

// ---- names that scripts and archives can use ----

TEST(Attributes, MakeValidNameKeepsOnlyAsciiLettersAndDigits) {
  // Every byte outside the ASCII letters and digits turns into one underscore, so the length never
  // changes. The single byte E4 gives one, and the last input of seven bytes gives seven.
  const std::pair<const char*, const char*> cases[] = {
      {"my name-is.x", "my_name_is_x"}, {"K\xE4se", "K_se"}, {"abcXYZ0189", "abcXYZ0189"},
      {"", ""},                         {"{}[]/\\\t", "_______"},
  };
  Attributes list;
  PersistentAttributes persistent;
  for (const auto& [input, expected] : cases) {
    MutableCString name(input);
    list.makeValidName(name);
    EXPECT_STREQ(name.str(), expected);
    // The persistent variant overrides this and leaves names as they are, even those the plain
    // list would rewrite.
    MutableCString unchanged(input);
    persistent.makeValidName(unchanged);
    EXPECT_STREQ(unchanged.str(), input);
  }

  // Longer than the working buffer, with the buffer's edge inside the name.
  std::string longName;
  std::string longExpected;
  // Every third character is a space, starting at 0, so the name runs " bc ef" and should become
  // "_bc_ef". With replacements this dense, a byte lost or doubled at the buffer's edge shifts
  // everything after it.
  for (int i = 0; i < 1300; ++i) {
    longName += (i % 3 == 0) ? ' ' : char('a' + i % 26);
    longExpected += (i % 3 == 0) ? '_' : char('a' + i % 26);
  }
  MutableCString name(longName.c_str());
  list.makeValidName(name);
  EXPECT_EQ(std::string(name.str()), longExpected);
}

// ---- load and save ----

TEST(Attributes, LoadAndSaveReplaceEveryEntryWithADeepCopy) {
  Attributes source;
  auto* nested = new Attributes;
  nested->setFlag("flag");
  source.setObjectAttribute("nested", nested);
  source.setString("text", "t");

  Attributes target;
  target.setFlag("old");
  // Saving fills the list behind the storage and removes what it held, just as loading does in the
  // other direction.
  EXPECT_TRUE(source.save(Storage(target)));
  EXPECT_FALSE(target.contains("old"));
  EXPECT_EQ(target.countAttributes(), 2);
  // The saved tree has its own nested list, so changing the source afterwards cannot alter what
  // was saved.
  EXPECT_NE(castObject<Attributes>(target.getObject("nested")), nested);

  Attributes loaded;
  loaded.setFlag("old");
  EXPECT_TRUE(loaded.load(Storage(target)));
  EXPECT_FALSE(loaded.contains("old"));
  EXPECT_EQ(textAt(loaded, "text"), "t");
  EXPECT_EQ(castObject<Attributes>(loaded.getObject("nested"))->getInt("flag"), 1);

  // A storage without a list behind it makes both calls fail. The loaded list must keep its two
  // entries, so the check comes before anything is cleared.
  EXPECT_FALSE(loaded.load(Storage()));
  EXPECT_FALSE(source.save(Storage()));
  EXPECT_EQ(loaded.countAttributes(), 2);
}

// ---- interfaces, class records and creation ----

TEST(Attributes, InterfacesShareOneTableAndOneCount) {
  auto* list = new Attributes;
  void* primary = nullptr;
  void* alternate = nullptr;
  ASSERT_EQ(list->queryInterface(IAttributeList::iid, &primary), kResultOk);
  // The second identifier names the same interface. It has to give the same pointer, and like the
  // first it adds a reference.
  ASSERT_EQ(list->queryInterface(IAttributeList::kAlternateUID, &alternate), kResultOk);
  EXPECT_EQ(primary, alternate);
  EXPECT_EQ(primary, static_cast<void*>(list->asAttributeList()));
  // One reference from creation and one from each of the two queries. They count on the object
  // itself, not on the interface.
  EXPECT_EQ(list->getRetainCount(), 3u);
  EXPECT_EQ(castObject<Attributes>(static_cast<IAttributeList*>(primary)), list);
  static_cast<IAttributeList*>(primary)->release();
  static_cast<IAttributeList*>(alternate)->release();

  auto* entry = new Attribute("n");
  IAttribute* face = nullptr;
  // An entry answers for its own interface in the same way, with the reference added to the
  // entry's count: 1 becomes 2.
  ASSERT_EQ(queryInterfaceOf(entry->asUnknown(), &face), kResultOk);
  EXPECT_STREQ(face->getName().str(), "n");
  EXPECT_EQ(entry->getRetainCount(), 2u);
  face->release();
  entry->release();
  list->release();
}

TEST(Attributes, CreateInstanceMakesTheThreeListClassesOnly) {
  struct Case {
    UID classId;
    UID interfaceId;
    const MetaClass* made;
    tresult result;
  };
  // The refused rows cover a known class asked for an interface that creation does not offer, and
  // a class identifier that belongs to none of the three.
  const Case cases[] = {
      {Attributes::kClassUID, IAttributeList::iid, &Attributes::metaClass, kResultOk},
      {PersistentAttributes::kClassUID, IAttributeList::iid, &PersistentAttributes::metaClass, kResultOk},
      {AttributeQueue::kClassUID, IAttributeQueue::iid, &AttributeQueue::metaClass, kResultOk},
      {AttributeQueue::kClassUID, IContainer::iid, &AttributeQueue::metaClass, kResultOk},
      {AttributeQueue::kClassUID, IAttributeList::iid, nullptr, kNoInterface},
      {makeUID(1, 2, 3, 4, 5), IAttributeList::iid, nullptr, kNoInterface},
      {Attributes::kClassUID, IObjectCast::iid, nullptr, kNoInterface},
  };
  Attributes list;
  for (const Case& c : cases) {
    // The result starts out as a pointer that is not null, so a refusal must actively clear it. A
    // caller that looks at the pointer alone is then not misled.
    void* out = &list;
    EXPECT_EQ(list.createInstance(c.classId, c.interfaceId, &out), c.result);
    if (c.made == nullptr) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    auto* unknown = static_cast<IUnknown*>(out);
    // Casting back to the object gives access to its class and count without adding a reference,
    // so the one release below is enough to free it.
    Object* object = castObject<Object>(unknown);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isClass(*c.made));
    EXPECT_EQ(object->getRetainCount(), 1u) << "the caller holds the only reference";
    unknown->release();
  }
}

TEST(Attributes, ClassRecords) {
  struct Case {
    const MetaClass* record;
    const MetaClass* parent;
    UID classUID;
    const char* secondaryNamespace;
  };
  // The entry and the filter have an empty class identifier and no secondary namespace. The three
  // list classes have both, and the parent column shows which class each one extends.
  const Case cases[] = {
      {&Attributes::metaClass, &Object::metaClass, Attributes::kClassUID, "System"},
      {&PersistentAttributes::metaClass, &Attributes::metaClass, PersistentAttributes::kClassUID, "System"},
      {&AttributeQueue::metaClass, &ObjectArray::metaClass, AttributeQueue::kClassUID, "System"},
      {&Attribute::metaClass, &Object::metaClass, UID{}, nullptr},
      {&AttributeFilter::metaClass, &Object::metaClass, UID{}, nullptr},
  };
  const ClassRegistry& registry = RuntimeRegistry::instance().getClassRegistry();
  for (const Case& c : cases) {
    const char* name = c.record->getClassName();
    EXPECT_EQ(c.record->getParentClass(), c.parent) << name;
    EXPECT_TRUE(*c.record->getClassUID() == c.classUID) << name;
    EXPECT_STREQ(c.record->getNamespace(), "QEL") << name;
    if (c.secondaryNamespace != nullptr) {
      EXPECT_STREQ(c.record->getSecondaryNamespace(), c.secondaryNamespace) << name;
    } else {
      EXPECT_EQ(c.record->getSecondaryNamespace(), nullptr) << name;
    }
    // Looking a class up by name must return the very same record, not an equal one, because
    // classes are compared by address here.
    EXPECT_EQ(registry.findClass(name), c.record) << name;
    Object* made = c.record->createObject();
    ASSERT_NE(made, nullptr) << name;
    EXPECT_TRUE(made->isClass(*c.record)) << name;
    made->release();
  }
}

// ---- entry names ----

// Short names live inside their entry, long ones in a buffer: both must
// survive the entry when handed out, and never change with it.
TEST(AttributeNames, NamesHandedOutOutliveTheirEntriesAndStayApart) {
  const std::string longName(80, 'n');
  // The lengths 1, 15, 16, 31, 32 and 80 lie on and next to the sizes where storage inside an
  // entry could end, so an error by one character on either side is caught.
  for (const std::string& text :
       {std::string("k"), std::string(15, 'r'), std::string(16, 's'), std::string(31, 'q'), std::string(32, 't'),
        longName}) {
    auto* list = new Attributes;
    list->setFlag(text.c_str());
    // Append gives a second entry with an identical name, so the two names read below have equal
    // text but come from different entries.
    list->appendAttribute(text.c_str(), intValue(2), 0);
    MutableCString first;
    MutableCString second;
    ASSERT_TRUE(list->getAttributeName(first, 0));
    ASSERT_TRUE(list->getAttributeName(second, 1));
    EXPECT_STREQ(list->nameAt(1), text.c_str());

    // The copy is made while the list still exists and is read after it is gone. Its names must
    // therefore be its own.
    Attributes copy(*list);
    list->release();
    EXPECT_EQ(first.str(), std::string_view(text)) << "a name handed out stays valid after its list is gone";
    // Appending could write into storage shared with another holder of the same text. The second
    // name and the copied list are read afterwards to rule that out.
    first.append("Changed");
    EXPECT_EQ(second.str(), std::string_view(text)) << "a change to a handed-out name reaches no other";
    EXPECT_STREQ(copy.nameAt(0), text.c_str());
    EXPECT_TRUE(copy.contains(text.c_str()));
  }
}

// A list whose entries the test can reach, as a caller holding an entry would.
class ListWithEntries : public Attributes {
 public:
  using Attributes::entryAt;
};

TEST(AttributeNames, AnEntryRenamedByLoadIsFoundUnderItsNewNameOnly) {
  // One name is short enough to be kept inside the entry and the other is not, so the rename is
  // tried with both ways of storing it.
  for (const char* newName : {"afterLoad", "aNameLongerThanAnEntryKeepsInsideItself"}) {
    for (int size : {3, 40}) {  // a walked list and an indexed one
      ListWithEntries list;
      for (int i = 0; i < size; ++i) {
        list.setAttribute(("key" + std::to_string(i)).c_str(), intValue(i), 0);
      }
      Attributes stored;
      // An entry reads its name from "id" and its content from "value".
      stored.setString("id", newName);
      stored.setAttribute("value", intValue(9), 0);
      // The load changes the entry directly, without a call on the list. The list still has to
      // notice, or its index would go on leading "key1" to this entry and know nothing of the new
      // name.
      ASSERT_TRUE(list.entryAt(1)->load(Storage(stored)));
      EXPECT_STREQ(list.nameAt(1), newName);
      EXPECT_EQ(list.getInt(newName), 9) << size;
      EXPECT_FALSE(list.contains("key1")) << size;
      EXPECT_TRUE(list.contains("key2")) << size;
      // Were the old name still tied to the renamed entry, this set would overwrite it and the
      // count would stay the same. A count one higher proves that a new entry was made.
      list.setAttribute("key1", intValue(5), 0);
      EXPECT_EQ(list.countAttributes(), size + 1) << "the old name is free again";
    }
  }
}

// Room reserved ahead changes nothing a caller sees: first entries still
// win, lists that already hold entries keep them findable, and a reserve
// that gets no memory leaves the list working.
TEST(Attributes, ReservedRoomKeepsEveryLookUp) {
  // The starting sizes cover an empty list, a short one and one long enough to need the index
  // before the room is reserved.
  for (int before : {0, 3, 20}) {
    for (bool failing : {false, true}) {
      Attributes list;
      for (int i = 0; i < before; ++i) {
        list.setAttribute(("old" + std::to_string(i)).c_str(), intValue(i), 0);
      }
      {
        // With 0 the reserve is expected to succeed, with 1 to fail. The block ends before the
        // appends, so those have memory again in either case.
        FailingHeap heap(failing ? 1 : 0);
        EXPECT_EQ(list.reserve(before + 500), !failing) << before;
      }
      for (int i = 0; i < 500; ++i) {
        list.appendAttribute(("new" + std::to_string(i)).c_str(), intValue(i), 0);
      }
      // A second "new7" with another value. Lookups must go on finding the 7, although the later
      // entry went in last.
      list.appendAttribute("new7", intValue(-1), 0);
      // The old entries, the 500 new ones and the repeat: for 20 old entries that makes 521,
      // whether or not the reserve got its memory.
      EXPECT_EQ(list.countAttributes(), before + 501);
      EXPECT_EQ(list.getInt("new7"), 7) << "the first entry of a name is the one found";
      EXPECT_EQ(list.getInt("new499"), 499);
      if (before > 0) {
        EXPECT_EQ(list.getInt(("old" + std::to_string(before - 1)).c_str()), before - 1);
      }
      EXPECT_TRUE(list.reserve(1)) << "less room than the list has is no change";
    }
  }
}

// A value whose destructor looks names up in the list that held it, as an
// object with a way back to its owner does.
class LookingBack : public Object {
 public:
  // Holds plain references to the list and to the result vector, so both must still exist when
  // this object is destroyed. The tests declare the vector first for that reason.
  LookingBack(const Attributes& owner, std::vector<std::string> wanted, std::vector<int>& found)
      : list(owner), names(std::move(wanted)), seen(found) {}
  Object* clone() const override { return nullptr; }
  // Records one number for each wanted name, in the order given: 1 if the list still finds it at
  // this moment, 0 if not.
  ~LookingBack() override {
    for (const std::string& name : names) {
      seen.push_back(list.contains(name.c_str()) ? 1 : 0);
    }
  }

 private:
  const Attributes& list;
  std::vector<std::string> names;
  std::vector<int>& seen;
};

// The index of a long list must never answer for entries that have moved
// or left: a value released while its entry goes may look at the list.
TEST(Attributes, ValueReleasedWhileItsEntryGoesSeesTheListAsItIsNow) {
  constexpr int kEntries = 20;
  // Twenty names are enough for the list to use its index, which is the part that could give stale
  // answers.
  auto fill = [](Attributes& list) {
    for (int i = 0; i < kEntries; ++i) {
      list.setAttribute(("k" + std::to_string(i)).c_str(), intValue(i), 0);
    }
  };
  {
    // Removing one entry moves every later one up a place.
    std::vector<int> seen;
    Attributes list;
    fill(list);
    // Setting k3 replaces the integer in place, so the entry keeps its position with 16 entries
    // behind it.
    list.setObjectAttribute("k3", new LookingBack(list, {"k3", "k5", "k19"}, seen));
    EXPECT_TRUE(list.removeAttribute("k3"));
    // By the time the value is destroyed its own entry is already gone, and k5 and k19 must be
    // found at their new places, one lower than before. An index not yet updated would answer for
    // the wrong entries.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(list.getInt("k19"), 19);
  }
  {
    // Clearing the list takes every entry out before any value goes.
    std::vector<int> seen;
    Attributes list;
    fill(list);
    list.setObjectAttribute("k0", new LookingBack(list, {"k0", "k7", "k19"}, seen));
    // Nothing may be found while the values are being released, not even k7 and k19, which are
    // destroyed at their own turn.
    list.removeAll();
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(list.isEmpty());
  }
  {
    std::vector<int> seen;
    {
      auto* list = new Attributes;
      fill(*list);
      list->setObjectAttribute("k0", new LookingBack(*list, {"k0", "k7", "k19"}, seen));
      // Dropping the last reference runs the list's destructor, which has to follow the same order
      // as a clear: the lookups made from inside it find no entry.
      list->release();
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0}));
  }
}

// A name handed out while no memory is left for a copy must still never
// point into an entry, which may go before the copy does.
TEST(AttributeNames, NameCopiedWithoutMemoryNeverBorrowsTheEntry) {
  Attributes list;
  list.setAttribute("short", intValue(1), 0);
  MutableCString name;
  {
    // The entry exists before memory is taken away, so what is at stake is the handed-out copy of
    // its name.
    FailingHeap heap(1);
    list.getAttributeName(name, 0);
  }
  // Without memory an empty name is acceptable as well. What counts is that the text stays the
  // same later on, so it is noted down here in a separate string.
  const std::string copied = name.str();
  EXPECT_TRUE(copied == "short" || copied.empty()) << copied;
  list.removeAll();
  // New entries take the blocks the old ones left.
  for (int i = 0; i < 64; ++i) {
    // Sixty-four new names of similar size make it likely that the removed entry's block is
    // written over. A name still pointing into it would then read differently.
    list.setAttribute(("other" + std::to_string(i)).c_str(), intValue(i), 0);
  }
  EXPECT_EQ(std::string(name.str()), copied);
}

TEST(AttributeNames, ListsBuiltOnSeveralThreadsKeepTheirNames) {
  // Written to by all four threads, so it must be atomic. They count failures here instead of
  // asserting, and the test checks the sum at the end.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, since the loop variable moves on while the thread
    // runs. The counter is captured by reference and outlives the threads because they are joined
    // first.
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 300; ++round) {
        // No list is shared between threads. Trouble could come only from something the lists use
        // in common, and equal names built at the same time would be the likeliest to show it.
        auto* list = new Attributes;
        for (int i = 0; i < 12; ++i) {
          // Half the names are common to every thread, half are the thread's own.
          const std::string name = (i % 2 == 0 ? "common" : "thread" + std::to_string(t) + "_") + std::to_string(i);
          list->setAttribute(name.c_str(), intValue(i), 0);
        }
        MutableCString name;
        // Looks at the first entry, at a late common name and at the thread's own last name: 10 is
        // even and so common, 11 is odd and so the thread's own.
        if (!list->getAttributeName(name, 0) || !(name == "common0") || list->getInt("common10") != 10 ||
            list->getInt(("thread" + std::to_string(t) + "_11").c_str()) != 11) {
          ++failures;
        }
        list->release();
      }
    });
  }
  // All threads must be finished before the counter is read, and a std::thread destroyed while
  // still joinable would end the program.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

// ---- single entries ----

using EntryPtr = SharedPtr<Attribute>;

EntryPtr makeEntry(const char* name, const Variant& value, int flags) {
  // The pointer takes over the reference that new gave, so the entry goes with its last EntryPtr
  // and no test has to release one.
  EntryPtr entry = EntryPtr::adopt(new Attribute(name));
  entry->setValue(value, flags);
  return entry;
}

// The clone also arrives with one reference for the caller, and adopting it keeps the count from
// ending up one too high.
EntryPtr copyOf(const EntryPtr& entry) { return EntryPtr::adopt(static_cast<Attribute*>(entry->clone())); }

TEST(Attribute, CopyClonesOwnedObjectsAndKeepsBorrowedOnes) {
  int destroyed = 0;
  auto* owned = new CountedItem(1, &destroyed);
  auto* borrowed = new CountedItem(2, &destroyed);
  FakeList uncastable;  // answers no cast interface: the copy shares it

  const EntryPtr ownedEntry = makeEntry("owned", objectValue(owned), AttributeFlags::kAdopt);
  const EntryPtr borrowedEntry = makeEntry("borrowed", objectValue(borrowed), 0);
  const EntryPtr textEntry = makeEntry("text", textValue("t"), 0);
  const EntryPtr foreignEntry = makeEntry("foreign", listValue(uncastable), AttributeFlags::kShare);

  {
    // The copy lives in a block of its own so that its end can be seen: the counter goes to 1
    // while the source entry still holds its item.
    const EntryPtr ownedCopy = copyOf(ownedEntry);
    EXPECT_STREQ(ownedCopy->getName().str(), "owned");
    EXPECT_TRUE(ownedCopy->getValue().isOwning());
    auto* ownedClone = castObject<CountedItem>(ownedCopy->getValue().object);
    ASSERT_NE(ownedClone, nullptr);
    EXPECT_NE(ownedClone, owned);
    EXPECT_EQ(ownedClone->value, 1);
  }
  EXPECT_EQ(destroyed, 1) << "the copy released its own clone";

  const EntryPtr borrowedCopy = copyOf(borrowedEntry);
  EXPECT_FALSE(borrowedCopy->getValue().isOwning());
  EXPECT_EQ(castObject<CountedItem>(borrowedCopy->getValue().object), borrowed);
  // Two entries now point at the borrowed item, yet the count stays 1. The item has to outlive
  // both of them, or at least any use of their values.
  EXPECT_EQ(referencesOf(borrowed), 1u);

  const EntryPtr textCopy = copyOf(textEntry);
  EXPECT_TRUE(textCopy->getValue().isOwning());
  // Both entries hold the same string object, each with a reference of its own, so copying a text
  // copies no characters.
  EXPECT_EQ(textCopy->getValue().string, textEntry->getValue().string) << "texts are shared";

  const EntryPtr foreignCopy = copyOf(foreignEntry);
  EXPECT_EQ(foreignCopy->getValue().object, foreignEntry->getValue().object);
  // The object cannot be cloned, so the copy takes a further reference to the same one instead of
  // dropping or borrowing it.
  EXPECT_TRUE(foreignCopy->getValue().isOwning());

  borrowed->release();
  // The first of the two was the clone. The owned item itself is still alive here, as its entry
  // goes only at the end of the test.
  EXPECT_EQ(destroyed, 2);
}

TEST(Attribute, SavesAndLoadsItsNameAsIdAndItsValue) {
  const EntryPtr entry = makeEntry("volume", floatValue(0.5), 0);
  Attributes stored;
  EXPECT_TRUE(entry->save(Storage(stored)));
  EXPECT_EQ(textAt(stored, "id"), "volume");
  EXPECT_EQ(textAt(stored, "value"), "0.5");

  const EntryPtr loaded = EntryPtr::adopt(static_cast<Attribute*>(Attribute::metaClass.createObject()));
  EXPECT_STREQ(loaded->getName().str(), "");
  // The name is now the integer 42. Loading turns it into the text "42", so an archive that keeps
  // a name as a number still gives a usable entry.
  stored.setAttribute("id", intValue(42), 0);  // any value reads through its text form
  EXPECT_TRUE(loaded->load(Storage(stored)));
  EXPECT_STREQ(loaded->getName().str(), "42");
  EXPECT_EQ(loaded->getValue().floatValue, 0.5);

  Attributes empty;
  // Missing fields are no failure: the load succeeds and resets both name and value instead of
  // keeping the old "42" and 0.5. Only a storage without a list behind it makes it fail.
  EXPECT_TRUE(loaded->load(Storage(empty)));
  EXPECT_STREQ(loaded->getName().str(), "");
  EXPECT_EQ(loaded->getValue().valueType(), VariantRecord::kEmpty);
  EXPECT_FALSE(loaded->load(Storage()));
}

}  // namespace
}  // namespace QEL
