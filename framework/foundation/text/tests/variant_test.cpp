/*
 * Exercises Variant's storage, ownership, moves, conversions and comparisons, and StringArray's
 * copying of argument lists. Ownership is observed through reference counts: CountingUnknown
 * outlives its last release so its count stays readable, while Box deletes itself and so shows
 * whether a value is taken out in time. Small helpers build variants for the case tables, and the
 * comparison tests run their rows in both directions. Counts carry over from step to step within a
 * test, so inserting or reordering steps changes the numbers expected later.
 */
#include "foundation/text/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "foundation/text/mutablecstring.h"
#include "qel/text.h"

namespace QEL {
namespace {

// Counts references without ever freeing itself, so a test can read the count
// after every holder is gone.
class CountingUnknown : public IUnknown {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return ++count; }
  uint32_t release() override { return --count; }

  // Starts at 1 for the test's own reference. A count back at 1 means the variants returned
  // exactly what they took.
  uint32_t count = 1;
};

// Returns a std::string, which outlives the temporary MutableCString and lets EXPECT_EQ compare by
// content instead of by pointer.
std::string textOf(const String& string) { return MutableCString::fromString(string, kEncodingUtf8).str(); }

Variant intVariant(int64_t value) {
  Variant v;
  v.setInt(value);
  return v;
}

Variant floatVariant(double value) {
  Variant v;
  v.setFloat(value);
  return v;
}

Variant stringVariant(const char* text) {
  Variant v;
  v.setString(String(text));
  return v;
}

// The variant only borrows the object, so the count stays as it was and the object must outlive
// the variant.
Variant objectVariant(IUnknown* object) {
  Variant v;
  v.setObject(object, false);
  return v;
}

// Puts the subtype in the bits above the low byte of the type word: subtype 1 adds 0x100. The
// value kind and the payload stay as they were.
Variant withSubtype(Variant v, uint16_t subtype) {
  v.type = uint16_t(v.type | (subtype << 8));
  return v;
}

TEST(VariantTest, IsItsSixteenByteRecord) {
  static_assert(sizeof(Variant) == 16);
  Variant v;
  // Reads the variant through its plain record, which must see the same fields: the size check
  // above rules out extra members or a vtable pointer.
  const VariantRecord* record = &v;
  EXPECT_EQ(record->type, VariantRecord::kEmpty);
  EXPECT_EQ(record->intValue, 0);

  v.setBool(true);
  EXPECT_EQ(v.type, VariantRecord::kInt);
  EXPECT_EQ(v.intValue, 1);
  v.setBool(false);
  EXPECT_EQ(v.intValue, 0);
}

// A copy takes over the ownership mode of its source: a borrowed value stays borrowed, an owned
// one gains a reference of its own. The count runs 1, 2 (owning), 3 (ownedCopy), 2 (cleared), 3
// (shared), and is 1 again once the scope ends.
TEST(VariantTest, OwnershipFollowsTheSource) {
  CountingUnknown object;
  {
    Variant borrowing;
    borrowing.setObject(&object, false);
    EXPECT_EQ(object.count, 1u);

    Variant borrowedCopy(borrowing);
    EXPECT_FALSE(borrowedCopy.isOwning());
    EXPECT_EQ(borrowedCopy.object, &object);
    EXPECT_EQ(object.count, 1u);

    Variant owning;
    owning.setObject(&object);
    EXPECT_TRUE(owning.isOwning());
    EXPECT_EQ(object.count, 2u);

    Variant ownedCopy;
    ownedCopy = owning;
    EXPECT_TRUE(ownedCopy.isOwning());
    EXPECT_EQ(object.count, 3u);

    ownedCopy.clear();
    EXPECT_EQ(ownedCopy.type, VariantRecord::kEmpty);
    EXPECT_EQ(object.count, 2u);

    borrowing.share();
    EXPECT_TRUE(borrowing.isOwning());
    EXPECT_EQ(object.count, 3u);
    // Sharing a second time must not retain again, because the variant gives back only one
    // reference when it is cleared.
    borrowing.share();
    EXPECT_EQ(object.count, 3u);
  }
  EXPECT_EQ(object.count, 1u);
}

// The second setObject returns the reference on first, and setInt returns the one on second, so
// both end at the test's own 1.
TEST(VariantTest, OverwritingReleasesWhatWasOwned) {
  CountingUnknown first, second;
  Variant v;
  v.setObject(&first);
  v.setObject(&second);
  EXPECT_EQ(first.count, 1u);
  EXPECT_EQ(second.count, 2u);
  v.setInt(5);
  EXPECT_EQ(second.count, 1u);
}

TEST(VariantTest, AssigningTheHeldValueAgainKeepsItAlive) {
  CountingUnknown object;
  Variant v;
  v.setObject(&object);
  object.release();  // the variant is now the only holder
  ASSERT_EQ(object.count, 1u);

  Variant& alias = v;
  v = alias;
  EXPECT_EQ(object.count, 1u);
  EXPECT_EQ(v.object, &object);

  // The object is held only by v here. setObject retains before it clears, so the count goes 1, 2,
  // 1; the other order would pass through 0, which would free a real object.
  v.setObject(v.object);
  EXPECT_EQ(object.count, 1u);
}

// Holds a value and frees itself with its last reference.
class Box final : public IUnknown {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return ++count; }
  // The literal 0 is returned after the delete because count is gone together with the object.
  uint32_t release() override {
    if (--count == 0) {
      delete this;
      return 0;
    }
    return count;
  }

  Variant inner;
  uint32_t count = 1;
};

TEST(VariantTest, MovingHandsOverTheValueAndItsReference) {
  CountingUnknown object, other;
  {
    Variant owning;
    owning.setObject(&object);
    ASSERT_EQ(object.count, 2u);

    // A move transfers the reference instead of adding one: the count stays at 2 and the source
    // becomes empty, so its destructor has nothing to release.
    Variant moved(std::move(owning));
    EXPECT_EQ(owning.type, VariantRecord::kEmpty);
    EXPECT_TRUE(moved.isOwning());
    EXPECT_EQ(moved.object, &object);
    EXPECT_EQ(object.count, 2u) << "no reference taken or given back";

    Variant target;
    target.setObject(&other);
    target = std::move(moved);
    EXPECT_EQ(other.count, 1u) << "the value moved over is released";
    EXPECT_EQ(object.count, 2u);

    // The alias makes this a self-move that the compiler does not readily warn about.
    Variant& alias = target;
    target = std::move(alias);
    EXPECT_EQ(target.object, &object) << "moving onto itself keeps the value";
    EXPECT_EQ(object.count, 2u);

    // Moving a borrowed value must not turn it into an owned one, or the destructor would return a
    // reference that was never taken.
    Variant borrowing;
    borrowing.setObject(&other, false);
    Variant borrowed(std::move(borrowing));
    EXPECT_FALSE(borrowed.isOwning());
    EXPECT_EQ(other.count, 1u);
  }
  EXPECT_EQ(object.count, 1u);

  // The source may live inside what the target holds: it is taken before
  // the target lets go of its old value.
  auto* box = new Box;
  // inner takes a second reference on other, which stood at 1. The move passes that reference on
  // to holder, so the count is still 2 after the box has been deleted.
  box->inner.setObject(&other);
  Variant holder;
  holder.setObject(box, false);
  holder.type |= VariantRecord::kShared;  // the box's only reference
  // Dropping the old value deletes the box and inner with it. If that came first, the move would
  // read freed memory.
  holder = std::move(box->inner);
  EXPECT_EQ(holder.object, &other);
  EXPECT_EQ(other.count, 2u);
  holder.clear();
  EXPECT_EQ(other.count, 1u);

  // A string object made for the value passes its one reference to it
  // (a reference too many would show as a leak under the sanitizers).
  Variant made;
  made.takeString(QELCreateString(kEncodingUtf8, "made", 4));
  EXPECT_TRUE(made.isOwning());
  String text;
  EXPECT_EQ(textOf(made.toString(text)), "made");
}

// Changing source after the variant took its string must not reach the variant, so the append may
// not alter the shared text in place.
TEST(VariantTest, OwnedStringKeepsItsTextWhenTheSourceChanges) {
  String source("abc");
  Variant v;
  v.setString(source);
  source.appendIntValue(1);
  String out;
  EXPECT_EQ(textOf(v.toString(out)), "abc");
  EXPECT_EQ(textOf(source), "abc1");
}

// Numbers are truncated toward zero before the test: 0.9 becomes 0 and is false, -1.5 becomes -1
// and is true. 1e300 lies beyond the 64-bit integer range and must still be true. A string is
// false whatever its text, even "1".
TEST(VariantTest, AsBool) {
  struct Case {
    std::function<Variant()> make;
    bool expected;
    const char* name;
  } cases[] = {
      {[] { return intVariant(0); }, false, "int 0"},
      {[] { return intVariant(-2); }, true, "int -2"},
      {[] { return floatVariant(0.9); }, false, "double 0.9"},
      {[] { return floatVariant(0.5); }, false, "double 0.5"},
      {[] { return floatVariant(-1.5); }, true, "double -1.5"},
      {[] { return floatVariant(1e300); }, true, "double 1e300"},
      {[] { return stringVariant("1"); }, false, "string"},
      {[] { return Variant(); }, false, "empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.make().asBool(), c.expected) << c.name;
  }
}

TEST(VariantTest, ToStringGivesOnlyStrings) {
  // The old content shows that out is replaced even when the variant holds no string.
  String out("previous");
  EXPECT_EQ(textOf(stringVariant("abc").toString(out)), "abc");
  EXPECT_TRUE(intVariant(4).toString(out).isEmpty());

  // The record is filled in by hand to get a string kind with a null pointer, which must read as
  // empty text.
  Variant nullString;
  nullString.type = VariantRecord::kString;
  nullString.string = nullptr;
  EXPECT_TRUE(nullString.toString(out).isEmpty());
}

TEST(VariantTest, ToText) {
  CountingUnknown object;
  struct Case {
    std::function<Variant()> make;
    const char* expected;
  } cases[] = {
      {[] { return intVariant(-42); }, "-42"},
      {[] { return floatVariant(2.5); }, "2.5"},
      {[] { return stringVariant("text"); }, "text"},
      {[&] { return objectVariant(&object); }, "[OBJECT]"},
      {[] { return Variant(); }, ""},
  };
  for (const Case& c : cases) {
    // Starting from old text proves that the empty variant's "" comes from clearing out and not
    // from leaving it alone.
    String out("previous");
    EXPECT_TRUE(c.make().toText(out));
    EXPECT_EQ(textOf(out), c.expected);
  }
}

// 16777217 is 2^24 + 1 and has no exact float; it rounds to 16777216, so the mixed comparison
// holds. Two doubles are compared without that rounding, so 0.1 and 0.1 + 1e-12 differ. The
// subtype has to match even when kind and value do.
TEST(VariantTest, Equality) {
  CountingUnknown a, b;
  Variant nullString;
  nullString.type = VariantRecord::kString;
  nullString.string = nullptr;

  struct Case {
    Variant left, right;
    bool equal;
    const char* name;
  } cases[] = {
      {intVariant(3), floatVariant(3.0), true, "3 == 3.0"},
      {intVariant(16777217), floatVariant(16777216.0), true, "single precision"},
      {intVariant(3), floatVariant(3.5), false, "3 != 3.5"},
      {floatVariant(0.1), floatVariant(0.1), true, "same double"},
      {floatVariant(0.1), floatVariant(0.1 + 1e-12), false, "doubles compare in full"},
      {intVariant(1), stringVariant("1"), false, "int vs string"},
      {stringVariant("abc"), stringVariant("abc"), true, "same text"},
      {stringVariant("abc"), stringVariant("abd"), false, "other text"},
      {nullString, stringVariant(""), true, "null string is empty"},
      {Variant(), Variant(), true, "empty"},
      {Variant(), intVariant(0), false, "empty vs 0"},
      {objectVariant(&a), objectVariant(&a), true, "same object"},
      {objectVariant(&a), objectVariant(&b), false, "other object"},
      {withSubtype(intVariant(3), 1), intVariant(3), false, "subtype differs"},
      {withSubtype(intVariant(3), 2), withSubtype(intVariant(3), 2), true, "same subtype"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.left.isEqual(c.right), c.equal) << c.name;
    // Equality must be symmetric, including for mixed kinds.
    EXPECT_EQ(c.right.isEqual(c.left), c.equal) << c.name << " (reversed)";
  }
}

TEST(VariantTest, Ordering) {
  // The stack addresses of separate objects have no fixed order, so the two come from one array
  // and are then sorted by address for the last row.
  CountingUnknown objects[2];
  IUnknown* low = &objects[0];
  IUnknown* high = &objects[1];
  if (std::less<IUnknown*>()(high, low)) {
    std::swap(low, high);
  }

  // expected: 1 when left > right, -1 when left < right, 0 when neither.
  struct Case {
    // With a double on either side both values are read as doubles, so "9" counts as 0 and 0.5 is
    // greater. Without a double, a string on either side makes the comparison textual and the
    // integer 5 becomes "". That row gives 0, although isEqual treats an integer and a string as
    // different.
    Variant left, right;
    int expected;
    const char* name;
  } cases[] = {
      {intVariant(-1), intVariant(1), -1, "signed integers"},
      {intVariant(5), intVariant(5), 0, "equal integers"},
      {floatVariant(2.5), floatVariant(-3.0), 1, "doubles"},
      {intVariant(2), floatVariant(2.5), -1, "integer read as double"},
      {floatVariant(0.5), stringVariant("9"), 1, "string read as 0 beside a double"},
      {stringVariant("abc"), stringVariant("abd"), -1, "texts"},
      {stringVariant("a"), intVariant(5), 1, "integer counts as empty text"},
      {intVariant(5), stringVariant(""), 0, "integer and empty text"},
      {Variant(), intVariant(-3), 1, "empty value compares as 0"},
      {objectVariant(high), objectVariant(low), 1, "objects by address"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.left.isGreater(c.right), c.expected > 0) << c.name;
    EXPECT_EQ(c.left.isLess(c.right), c.expected < 0) << c.name;
    // Swapping the operands must flip the sign, so a left value that is less makes the right one
    // greater.
    EXPECT_EQ(c.right.isGreater(c.left), c.expected < 0) << c.name << " (reversed)";
  }
}

TEST(StringArrayTest, CopiesNarrowTexts) {
  // Null and "" both give an empty element but keep their place, so "last" stays at index 3.
  // Indexes 4 and -1 lie outside the array and read as empty text.
  const char* texts[] = {"first", "", nullptr, "last"};
  StringArray array;
  StringArray::copy(array, {0, 4, reinterpret_cast<const void* const*>(texts)});
  ASSERT_EQ(array.count(), 4);
  EXPECT_EQ(textOf(array.at(0)), "first");
  EXPECT_TRUE(array.at(1).isEmpty());
  EXPECT_TRUE(array.at(2).isEmpty());
  EXPECT_EQ(textOf(array.at(3)), "last");
  EXPECT_TRUE(array.at(4).isEmpty());
  EXPECT_TRUE(array.at(-1).isEmpty());
}

TEST(StringArrayTest, CopiesWideTexts) {
  const char16_t* texts[] = {u"/restart", u"gr\u00FCn"};
  StringArray array;
  // The leading 1 marks the texts as char16_t; with 0 they would be read as narrow characters.
  StringArray::copy(array, {1, 2, reinterpret_cast<const void* const*>(texts)});
  ASSERT_EQ(array.count(), 2);
  EXPECT_EQ(std::u16string(array.at(0).characters()), u"/restart");
  EXPECT_EQ(std::u16string(array.at(1).characters()), u"gr\u00FCn");
}

// The array is filled first, so the later copies also prove that old elements are dropped. A count
// of zero, a negative count and a null list each leave it empty.
TEST(StringArrayTest, EmptyListsLeaveTheArrayEmpty) {
  const char* texts[] = {"a"};
  StringArray array;
  StringArray::copy(array, {0, 1, reinterpret_cast<const void* const*>(texts)});
  ASSERT_EQ(array.count(), 1);

  StringArray::copy(array, {0, 0, reinterpret_cast<const void* const*>(texts)});
  EXPECT_EQ(array.count(), 0);
  StringArray::copy(array, {0, -3, reinterpret_cast<const void* const*>(texts)});
  EXPECT_EQ(array.count(), 0);
  StringArray::copy(array, {0, 2, nullptr});
  EXPECT_EQ(array.count(), 0);
}

}  // namespace
}  // namespace QEL
