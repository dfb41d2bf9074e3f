/*
 * Checks the boxed value objects for UID, Variant, String and DateTime: how they are registered,
 * compared, hashed, turned into text, cloned, stored and reached from scripts, with the text scan
 * of VersionNumber at the end. Tables of named cases drive the parameterised tests; they hold
 * factories rather than objects, so a test builds its own pair and puts it in a Held. Some tests
 * read exact retain counts, so the order of setObject, set, clear and release in them is part of
 * what is checked. The storage tests save into an Attributes list and load from it, or plant
 * entries by hand to try odd input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/tests/containerfakes.h"
#include "foundation/storage/attributes.h"
#include "foundation/values/boxeddatetime.h"
#include "foundation/values/boxedstring.h"
#include "foundation/values/boxeduid.h"
#include "foundation/values/boxedvariant.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/storage.h"
#include "foundation/values/titledvariant.h"
#include "foundation/text/uidtext.h"
#include "foundation/values/versionnumber.h"
#include "foundation/tests/foundationtesting.h"
#include "qel/hash.h"

namespace QEL {
namespace {

using ContainerTesting::FakeMessage;
using ContainerTesting::floatValue;
using ContainerTesting::intValue;
using ContainerTesting::objectValue;
using ContainerTesting::textValue;
using FoundationTesting::Held;

// Must differ from UID{}, the value of a default Boxed::UID; the tests of set, cloning and unequal
// UIDs rest on that difference.
constexpr UID kSampleUID = makeUID(0x01234567, 0x89AB, 0xCDEF, 0x0123, 0x456789ABCDEF);
// The same digits as the makeUID arguments above, in upper case with braces and hyphens. Text and
// storage tests compare with it exactly, so the two constants have to change together.
constexpr const char* kSampleUIDText = "{01234567-89AB-CDEF-0123-456789ABCDEF}";

std::string textOf(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

// These three makers return a new object whose first reference belongs to the caller, who puts it
// in a Held or passes it through heldObject.
Boxed::Variant* boxedVariant(const Variant& value) { return new Boxed::Variant(value); }
Boxed::String* boxedString(const char* text) { return new Boxed::String(String(text)); }
Boxed::DateTime* boxedDateTime(DateTime value) { return new Boxed::DateTime(value); }

// An object of another library: reference-counted, but no framework object.
class Foreign : public RefCounted {
 public:
  // Public, so that a test can declare a Foreign as a local variable and lend it to a Variant with
  // setObject(..., false).
  ~Foreign() override = default;
};

// ---------------------------------------------------------------------------
// Class records and interfaces

struct RecordCase {
  const MetaClass* record;
  const char* className;
  // The key for findClass. Unlike the class name it has no "Boxed::" prefix.
  const char* persistentName;
};

TEST(BoxedClassRecords, NamedAndFoundByTheirPersistentNames) {
  const RecordCase cases[] = {
      {&Boxed::UID::metaClass, "Boxed::UID", "UID"},
      {&Boxed::Variant::metaClass, "Boxed::Variant", "Variant"},
      {&Boxed::String::metaClass, "Boxed::String", "String"},
      {&Boxed::DateTime::metaClass, "Boxed::DateTime", "DateTime"},
  };
  ClassRegistry& classes = RuntimeRegistry::instance().getClassRegistry();
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.className);
    EXPECT_STREQ(c.record->getClassName(), c.className);
    EXPECT_STREQ(c.record->getPersistentName(), c.persistentName);
    EXPECT_STREQ(c.record->getNamespace(), "QEL");
    EXPECT_EQ(c.record->getParentClass(), &Object::metaClass);
    // Compares addresses: the registry has to answer with the very record of the class, not with
    // an equal one.
    EXPECT_EQ(classes.findClass(c.persistentName), c.record);
    Held<Object> created(c.record->createObject());
    // Stops the test here on null, because the next check goes through the pointer.
    ASSERT_NE(created.object, nullptr);
    EXPECT_TRUE(created->isClass(*c.record));
  }
}

TEST(BoxedClassRecords, CreateFunctionsMakeTheDefaultValues) {
  Held<Object> uid(Boxed::UID::metaClass.createObject());
  EXPECT_EQ(static_cast<Boxed::UID&>(*uid).getValue(), UID{});

  Held<Object> variant(Boxed::Variant::metaClass.createObject());
  const Variant& held = static_cast<Boxed::Variant&>(*variant).getValue();
  // An empty box is an integer 0, not a variant without a type.
  EXPECT_EQ(held.valueType(), VariantRecord::kInt);
  EXPECT_EQ(held.intValue, 0);

  Held<Object> string(Boxed::String::metaClass.createObject());
  EXPECT_TRUE(static_cast<Boxed::String&>(*string).getText().isEmpty());

  Held<Object> dateTime(Boxed::DateTime::metaClass.createObject());
  const DateTime& value = static_cast<Boxed::DateTime&>(*dateTime).getValue();
  EXPECT_EQ(value.year, 1900);
  EXPECT_EQ(value.month, 1);
  EXPECT_EQ(value.day, 1);
  // With the date above, the default is midnight on 1 January 1900. This differs from a load
  // without a stored time, which leaves all fields at zero.
  EXPECT_EQ(value.hour + value.minute + value.second + value.millisecond, 0);
}

TEST(BoxedInterfaces, AnsweredWithAReferenceAndReachTheValue) {
  Held<Boxed::UID> uid(new Boxed::UID);
  IBoxedUID* uidAccess = nullptr;
  ASSERT_EQ(queryInterfaceOf(uid->asUnknown(), &uidAccess), kResultOk);
  // One reference belongs to the Held and one was added by the query, which is why uidAccess has
  // to be released below.
  EXPECT_EQ(uid->getRetainCount(), 2u);
  uidAccess->set(kSampleUID);
  UID read{};
  uidAccess->get(read);
  // The value is read both through the interface and from the object itself, to show that set
  // reached the object and not some copy.
  EXPECT_EQ(read, kSampleUID);
  EXPECT_EQ(uid->getValue(), kSampleUID);
  uidAccess->release();

  Held<Boxed::DateTime> dateTime(new Boxed::DateTime);
  IBoxedDateTime* dateAccess = nullptr;
  ASSERT_EQ(queryInterfaceOf(dateTime->asUnknown(), &dateAccess), kResultOk);
  dateAccess->set(DateTime{2024, 3, 5, 7, 8, 9, 123});
  DateTime readTime;
  dateAccess->get(readTime);
  EXPECT_EQ(readTime.millisecond, 123);
  EXPECT_EQ(dateTime->getValue().year, 2024);
  dateAccess->release();
  // Back to the one reference of the Held, so the query and the release balance.
  EXPECT_EQ(dateTime->getRetainCount(), 1u);

  // The common interfaces are still answered, and only the own one is added.
  IScriptObject* script = nullptr;
  EXPECT_EQ(queryInterfaceOf(dateTime->asUnknown(), &script), kResultOk);
  script->release();
  IBoxedVariant* wrong = nullptr;
  EXPECT_EQ(queryInterfaceOf(dateTime->asUnknown(), &wrong), kNoInterface);
  // A refused query leaves the pointer null and adds no reference, so there is nothing to release.
  EXPECT_EQ(wrong, nullptr);
}

// Follows the retain count of item: 1 when made, 2 with owning, 3 once the box has taken the
// value, 2 after owning is cleared, and 1 when the box swaps its reference for a borrowed pointer.
TEST(BoxedInterfaces, VariantSetAndGetKeepTheSourcesOwnership) {
  Held<Boxed::Variant> box(new Boxed::Variant);
  IBoxedVariant* access = nullptr;
  ASSERT_EQ(queryInterfaceOf(box->asUnknown(), &access), kResultOk);

  Held<Boxed::String> item(boxedString("item"));
  Variant owning;
  owning.setObject(item->asUnknown(), true);
  access->set(owning);
  EXPECT_EQ(item->getRetainCount(), 3u) << "an owning source gives the box a reference of its own";
  // Drops the source's reference, so that the box alone keeps item alive besides the Held.
  owning.clear();

  Variant out;
  access->get(out);
  // The box owns its value, so get hands out a variant that owns too. It must be cleared before
  // the count is read again, or the last check would be off by one.
  EXPECT_TRUE(out.isOwning());
  EXPECT_EQ(out.object, item->asUnknown());
  out.clear();

  Variant borrowed;
  borrowed.setObject(item->asUnknown(), false);
  access->set(borrowed);
  EXPECT_EQ(item->getRetainCount(), 1u) << "the box let its old reference go and borrows the new value";
  access->release();
}

// ---------------------------------------------------------------------------
// Equality, ordering, hash

struct Pairing {
  // Also becomes the last part of the test name, so it must be unique in its table and use just
  // letters, digits and underscores.
  const char* name;
  // A factory, because the table is built when the tests are registered, while the objects should
  // live no longer than one test.
  std::function<Object*()> first;
  std::function<Object*()> second;
  bool equal;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Pairing. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Pairing& c, std::ostream* out) { *out << c.name; }

class BoxedEquality : public ::testing::TestWithParam<Pairing> {};

// Asks in one direction, because equality across classes is not symmetric: a Boxed::String "abc"
// equals a Boxed::Variant holding "abc", but that variant does not equal the string. The order of
// the two factories in a case therefore matters.
TEST_P(BoxedEquality, EqualsFollowsTheValue) {
  const Pairing& c = GetParam();
  Held<Object> first(c.first());
  Held<Object> second(c.second());
  EXPECT_EQ(first->equals(*second), c.equal);
  EXPECT_TRUE(first->equals(*first));
}

// Passes the fields on as they are, so a case can use days that no calendar has, such as 31
// February or day 0 of March.
DateTime at(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0,
            int32_t millisecond = 0) {
  return DateTime{year, month, day, hour, minute, second, millisecond};
}

// The DateTime cases show that equality goes by the ordinal, which has whole seconds: 1 ms and 999
// ms within the same second are equal, while seconds 9 and 10 are not. 31 February and 0 March
// 2020 are equal because a month counts as 31 days there: 1 * 31 + 31 and 2 * 31 + 0 both give 62.
// Variants compare numbers across types, so integer 2 equals 2.0.
INSTANTIATE_TEST_SUITE_P(
    Values, BoxedEquality,
    ::testing::Values(
        Pairing{"UIDsWithTheSameBytes", [] { return new Boxed::UID(kSampleUID); },
                [] { return new Boxed::UID(kSampleUID); }, true},
        Pairing{"UIDsDifferingInTheLastByte", [] { return new Boxed::UID(kSampleUID); },
                [] { return new Boxed::UID(makeUID(0x01234567, 0x89AB, 0xCDEF, 0x0123, 0x456789ABCDEE)); }, false},
        Pairing{"UIDAgainstAnotherClass", [] { return new Boxed::UID; }, [] { return boxedString(""); }, false},
        Pairing{"VariantIntegers", [] { return boxedVariant(intValue(7)); }, [] { return boxedVariant(intValue(7)); },
                true},
        Pairing{"VariantIntegerAndEqualDouble", [] { return boxedVariant(intValue(2)); },
                [] { return boxedVariant(floatValue(2.0)); }, true},
        Pairing{"VariantDifferentStrings", [] { return boxedVariant(textValue("a")); },
                [] { return boxedVariant(textValue("b")); }, false},
        Pairing{"VariantObjectsCompareByTheirOwnEquals",
                [] {
                  // inner ends with the lambda, so the boxed variant needs a reference of its own
                  // by then; share() is applied before boxing for that reason.
                  Held<Object> inner(boxedString("same"));
                  return boxedVariant(objectValue(inner.object).share());
                },
                [] {
                  // A second object with the same text, so that equal pointers cannot be what
                  // makes the two variants equal.
                  Held<Object> inner(boxedString("same"));
                  return boxedVariant(objectValue(inner.object).share());
                },
                true},
        Pairing{"VariantAgainstAString", [] { return boxedVariant(textValue("abc")); },
                [] { return boxedString("abc"); }, false},
        Pairing{"StringsEqualInCase", [] { return boxedString("abc"); }, [] { return boxedString("abc"); }, true},
        Pairing{"StringsDifferingInCase", [] { return boxedString("abc"); }, [] { return boxedString("ABC"); }, false},
        Pairing{"StringAgainstVariantHoldingTheText", [] { return boxedString("abc"); },
                [] { return boxedVariant(textValue("abc")); }, true},
        Pairing{"StringAgainstVariantHoldingAnInteger", [] { return boxedString("abc"); },
                [] { return boxedVariant(intValue(5)); }, false},
        Pairing{"StringAgainstTitledVariant", [] { return boxedString("abc"); },
                [] { return new TitledVariant(textValue("abc"), String("Title")); }, true},
        Pairing{"DateTimesDifferingInMilliseconds", [] { return boxedDateTime(at(2024, 3, 5, 7, 8, 9, 1)); },
                [] { return boxedDateTime(at(2024, 3, 5, 7, 8, 9, 999)); }, true},
        Pairing{"DateTimesOnTheSameOrdinalDay", [] { return boxedDateTime(at(2020, 2, 31)); },
                [] { return boxedDateTime(at(2020, 3, 0)); }, true},
        Pairing{"DateTimesOneSecondApart", [] { return boxedDateTime(at(2024, 3, 5, 7, 8, 9)); },
                [] { return boxedDateTime(at(2024, 3, 5, 7, 8, 10)); }, false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct Ordering {
  const char* name;
  std::function<Object*()> first;
  std::function<Object*()> second;
  // Seen from first: -1 when it sorts before second, 1 when it sorts after.
  int expected;
};

void PrintTo(const Ordering& c, std::ostream* out) { *out << c.name; }

class BoxedOrdering : public ::testing::TestWithParam<Ordering> {};

TEST_P(BoxedOrdering, CompareGivesOneZeroOrMinusOne) {
  const Ordering& c = GetParam();
  Held<Object> first(c.first());
  Held<Object> second(c.second());
  EXPECT_EQ(first->compare(*second), c.expected);
  // Swapping the sides must flip the sign. That can be asked here because both objects of a case
  // are of one class, unlike in BoxedEquality.
  EXPECT_EQ(second->compare(*first), -c.expected);
}

// Numbers are compared by value without cutting the fraction, so 2.5 is greater than integer 2 and
// 5 ties with 5.0. Dates go by the ordinal: the last second of 2023 comes before the first of
// 2024, and 900 ms make no difference, which gives 0.
INSTANTIATE_TEST_SUITE_P(
    Values, BoxedOrdering,
    ::testing::Values(
        Ordering{"VariantSmallerInteger", [] { return boxedVariant(intValue(3)); },
                 [] { return boxedVariant(intValue(5)); }, -1},
        Ordering{"VariantEqualNumbers", [] { return boxedVariant(intValue(5)); },
                 [] { return boxedVariant(floatValue(5.0)); }, 0},
        Ordering{"VariantGreaterDouble", [] { return boxedVariant(floatValue(2.5)); },
                 [] { return boxedVariant(intValue(2)); }, 1},
        Ordering{"StringsByText", [] { return boxedString("apple"); }, [] { return boxedString("banana"); }, -1},
        Ordering{"EqualStrings", [] { return boxedString("same"); }, [] { return boxedString("same"); }, 0},
        Ordering{"DateTimesByOrdinal", [] { return boxedDateTime(at(2023, 12, 31, 23, 59, 59)); },
                 [] { return boxedDateTime(at(2024, 1, 1)); }, -1},
        Ordering{"DateTimesIgnoringMilliseconds", [] { return boxedDateTime(at(2024, 1, 1, 0, 0, 0, 900)); },
                 [] { return boxedDateTime(at(2024, 1, 1)); }, 0}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(BoxedOrderingAcrossClasses, StringComparesWithTheTextOfAVariant) {
  Held<Boxed::String> text(boxedString("m"));
  Held<Boxed::Variant> before(boxedVariant(textValue("a")));
  Held<Boxed::Variant> number(boxedVariant(intValue(5)));
  EXPECT_EQ(text->compare(*before), 1);
  // The 5 is not turned into text for this. A non-empty text sorts after the empty one, so "m"
  // gives 1.
  EXPECT_EQ(text->compare(*number), 1) << "a variant without a string reads as empty";
}

TEST(BoxedOrderingAcrossClasses, UnrelatedClassesFallBackToAddressOrder) {
  Held<Boxed::DateTime> dateTime(new Boxed::DateTime);
  Held<Boxed::Variant> variant(new Boxed::Variant);
  // Both pointers are cast to Object* first, since the address of a base part may differ from that
  // of the whole object and both sides must be measured alike. Two live objects have different
  // addresses, so the result is 1 or -1 and not 0.
  const int expected = reinterpret_cast<uintptr_t>(static_cast<Object*>(dateTime.object)) >
                               reinterpret_cast<uintptr_t>(static_cast<Object*>(variant.object))
                           ? 1
                           : -1;
  EXPECT_EQ(dateTime->compare(*variant), expected);
  EXPECT_EQ(variant->compare(*dateTime), -expected);
}

TEST(BoxedHash, UIDHashesItsBytesMaskedTo31Bits) {
  Held<Boxed::UID> uid(new Boxed::UID(kSampleUID));
  // Taken over the 16 bytes of the UID itself, so the expected buckets below follow from the same
  // hash function that the rest of the library uses.
  const uint32_t raw = QELHash(&kSampleUID, 16, 0);
  for (int size : {1, 97, 512, 0x7FFFFFFF}) {
    // Clearing the top bit before the modulo keeps the hash non-negative as an int, so the bucket
    // lies between 0 and size - 1. With size 1 that leaves bucket 0 alone.
    EXPECT_EQ(uid->getHashCode(size), int((raw & 0x7FFFFFFFu) % uint32_t(size))) << size;
  }
  // A table without buckets gives 0, where a plain modulo would divide by zero.
  EXPECT_EQ(uid->getHashCode(0), 0);
  Held<Boxed::UID> same(new Boxed::UID(kSampleUID));
  EXPECT_EQ(same->getHashCode(512), uid->getHashCode(512));
}

TEST(BoxedHash, EqualStringsHashAlikeWhateverObjectHoldsThem) {
  Held<Boxed::String> first(boxedString("Gearbay"));
  // Joined from two pieces to get a string object apart from the one behind first, though the text
  // is the same.
  String separate("Gear");
  separate.append(String("bay"));
  Held<Boxed::String> second(new Boxed::String(separate));
  // The precondition of this test: if both boxes shared one string object, equal hashes would say
  // nothing about the text.
  ASSERT_NE(first->getText().object(), second->getText().object());
  EXPECT_EQ(first->getHashCode(512), second->getHashCode(512));
  EXPECT_EQ(first->getHashCode(0), 0);
  Held<Boxed::String> other(boxedString("gearbay"));
  // With the largest int as the size, the modulo folds almost nothing together, so a difference in
  // case shows. Different texts may still share a bucket in a smaller table.
  EXPECT_NE(first->getHashCode(0x7FFFFFFF), other->getHashCode(0x7FFFFFFF));
  for (int size : {1, 7, 512}) {
    const int bucket = first->getHashCode(size);
    EXPECT_GE(bucket, 0);
    EXPECT_LT(bucket, size);
  }
}

// ---------------------------------------------------------------------------
// Text forms and clones

std::string toText(const Object& object, bool* answered = nullptr) {
  String text;
  // Kept apart from the text, because a refusal and an empty text look the same in the returned
  // string.
  const bool result = object.toString(text);
  if (answered != nullptr) {
    *answered = result;
  }
  return textOf(text);
}

TEST(BoxedText, EachClassGivesItsTextForm) {
  EXPECT_EQ(toText(Boxed::UID(kSampleUID)), kSampleUIDText);
  EXPECT_EQ(toText(Boxed::String(String("plain"))), "plain");
  EXPECT_EQ(toText(Boxed::Variant(intValue(42))), "42");
  EXPECT_EQ(toText(Boxed::Variant(textValue("word"))), "word");

  Held<Boxed::String> inner(boxedString("inside"));
  EXPECT_EQ(toText(Boxed::Variant(objectValue(inner.object))), "inside");
  ContainerTesting::CountedItem silent(-1);
  // Starts as true, so the false expected below has to come from the call.
  bool answered = true;
  EXPECT_EQ(toText(Boxed::Variant(objectValue(&silent)), &answered), "");
  EXPECT_FALSE(answered) << "an object without a text answers for itself";

  // A Foreign is no framework object and cannot be asked for a text, so the variant gives a fixed
  // placeholder. This differs from silent above, which is asked and whose refusal is passed on.
  Foreign foreign;
  Variant foreignValue;
  foreignValue.setObject(&foreign, false);
  EXPECT_EQ(toText(Boxed::Variant(foreignValue)), "[OBJECT]");

  // A Boxed::DateTime has no text form through toString, even though it is stored as text; the
  // returned string is ignored here.
  toText(Boxed::DateTime(), &answered);
  EXPECT_FALSE(answered);
}

TEST(BoxedClones, CopyTheValueAndStandAlone) {
  Held<Boxed::UID> uid(new Boxed::UID(kSampleUID));
  Held<Object> uidCopy(uid->clone());
  EXPECT_TRUE(uidCopy->isClass(Boxed::UID::metaClass));
  // The original is changed after cloning; a copy that shared its value would now read as zero.
  uid->set(UID{});
  EXPECT_EQ(static_cast<Boxed::UID&>(*uidCopy).getValue(), kSampleUID);

  Held<Boxed::String> inner(boxedString("held"));
  Variant owning;
  // The count of inner goes from 1 to 2 here and to 3 when the value is boxed, then back to 2 when
  // owning is cleared. The clone makes it 3 again.
  owning.setObject(inner->asUnknown(), true);
  Held<Boxed::Variant> variant(boxedVariant(owning));
  owning.clear();
  {
    // The braces end the clone early, so that the count can be seen to fall from 3 to 2 while the
    // original box still holds its reference.
    Held<Object> variantCopy(variant->clone());
    EXPECT_EQ(inner->getRetainCount(), 3u) << "the clone holds a reference of its own";
  }
  EXPECT_EQ(inner->getRetainCount(), 2u);

  Held<Boxed::DateTime> dateTime(boxedDateTime(at(2024, 3, 5, 7, 8, 9, 123)));
  Held<Object> dateCopy(dateTime->clone());
  // Milliseconds are read directly, since equals ignores them and would not notice their loss.
  EXPECT_EQ(static_cast<Boxed::DateTime&>(*dateCopy).getValue().millisecond, 123);

  Held<Boxed::String> string(boxedString("text"));
  Held<Object> stringCopy(string->clone());
  string->setText(String("changed"));
  EXPECT_EQ(textOf(static_cast<Boxed::String&>(*stringCopy).getText()), "text");
}

TEST(BoxedTitledVariant, ShowsItsTitleAndKeepsItThroughAClone) {
  Held<TitledVariant> titled(new TitledVariant(intValue(3), String("Three")));
  // Compares addresses: TitledVariant has no class record of its own here, so code that goes by
  // the record cannot tell it from a plain box.
  EXPECT_EQ(&titled->getTypeInfo(), &Boxed::Variant::metaClass) << "to storage and scripts it is a Boxed::Variant";
  // The title takes the place of the value's text, which would be "3".
  EXPECT_EQ(toText(*titled), "Three");
  EXPECT_EQ(titled->getValue().intValue, 3);

  Held<Object> copy(titled->clone());
  EXPECT_EQ(toText(*copy), "Three");
  EXPECT_TRUE(copy->equals(*titled));
  Held<Boxed::Variant> plain(boxedVariant(intValue(3)));
  // Title and class play no part in equality: a plain box with 3 equals the titled one.
  EXPECT_TRUE(plain->equals(*titled));
}

// ---------------------------------------------------------------------------
// Storage

TEST(BoxedStorage, EachClassRoundTripsUnderItsKey) {
  Attributes list;
  // Works on list itself, so what save writes can be checked in the list and then read back by
  // load. The three classes use different keys and can therefore share one list.
  Storage storage(list);

  ASSERT_TRUE(Boxed::UID(kSampleUID).save(storage));
  ASSERT_TRUE(Boxed::String(String("stored text")).save(storage));
  ASSERT_TRUE(Boxed::DateTime(at(2024, 3, 5, 7, 8, 9, 123)).save(storage));
  // Succeeds although nothing is written, so the result of save alone does not prove that there is
  // an entry to load.
  EXPECT_TRUE(Boxed::Variant(intValue(9)).save(storage));

  ASSERT_EQ(list.countAttributes(), 3) << "a boxed variant stores nothing";
  EXPECT_EQ(textOf(list.getString("uid")), kSampleUIDText);
  EXPECT_EQ(textOf(list.getString("text")), "stored text");
  EXPECT_EQ(textOf(list.getString("time")), "2024/03/05 07:08:09.123");
  for (const char* key : {"uid", "text", "time"}) {
    Variant stored;
    list.getAttribute(stored, key);
    EXPECT_EQ(stored.valueType(), VariantRecord::kString) << key;
  }

  Boxed::UID uid;
  EXPECT_TRUE(uid.load(storage));
  EXPECT_EQ(uid.getValue(), kSampleUID);
  Boxed::String string;
  EXPECT_TRUE(string.load(storage));
  EXPECT_EQ(textOf(string.getText()), "stored text");
  Boxed::DateTime dateTime;
  EXPECT_TRUE(dateTime.load(storage));
  EXPECT_EQ(dateTime.getValue().millisecond, 123);
  // The ordinal has no milliseconds, so it is compared with a time without them, and the 123 is
  // checked on its own above.
  EXPECT_EQ(dateTime.getValue().toOrdinal(), at(2024, 3, 5, 7, 8, 9).toOrdinal());
}

TEST(BoxedStorage, UIDLoadRefusesTextThatIsNoUID) {
  Attributes list;
  Storage storage(list);
  Boxed::UID uid(kSampleUID);
  EXPECT_FALSE(uid.load(storage)) << "nothing stored";
  list.setAttribute("uid", textValue("{not-a-uid}"), 0);
  EXPECT_FALSE(uid.load(storage));
  // Replaces the entry under the same key. A number is refused and not converted, unlike in
  // Boxed::String, whose load takes its text form.
  list.setAttribute("uid", intValue(1), 0);
  EXPECT_FALSE(uid.load(storage));
  // Checked after three refusals: no entry, text that does not parse, and a value that is no text.
  EXPECT_EQ(uid.getValue(), kSampleUID) << "a failed load leaves the value";
  list.setAttribute("uid", textValue("{00000000-0000-0000-C000-000000000046}"), 0);
  EXPECT_TRUE(uid.load(storage));
  EXPECT_EQ(uid.getValue(), kIUnknownUID);
}

TEST(BoxedStorage, StringLoadTakesTheTextFormOfAnyValue) {
  Attributes list;
  Storage storage(list);
  Boxed::String string(String("old"));
  // A missing entry is no failure here: load succeeds and overwrites "old" with the empty text. A
  // Boxed::UID returns false in the same situation and keeps its value.
  EXPECT_TRUE(string.load(storage));
  EXPECT_TRUE(string.getText().isEmpty()) << "an absent entry reads as empty";
  list.setAttribute("text", intValue(42), 0);
  EXPECT_TRUE(string.load(storage));
  EXPECT_EQ(textOf(string.getText()), "42");
}

TEST(BoxedStorage, DateTimeLoadZeroesWhatTheTextLacks) {
  Attributes list;
  Storage storage(list);
  // All fields start non-zero, so a time field that load left alone would show up in the sum
  // below.
  Boxed::DateTime dateTime(at(2024, 3, 5, 7, 8, 9, 123));
  list.setAttribute("time", textValue("2021/11/30"), 0);
  EXPECT_TRUE(dateTime.load(storage));
  const DateTime& value = dateTime.getValue();
  EXPECT_EQ(value.year, 2021);
  EXPECT_EQ(value.month, 11);
  EXPECT_EQ(value.day, 30);
  EXPECT_EQ(value.hour + value.minute + value.second + value.millisecond, 0);

  list.removeAll();
  // Succeeds without an entry and clears the fields; year 0 is neither the earlier 2021 nor the
  // 1900 of a default object.
  EXPECT_TRUE(dateTime.load(storage));
  EXPECT_EQ(dateTime.getValue().year, 0) << "an absent time gives all zeros";
  EXPECT_EQ(dateTime.getValue().day, 0);
}

// Without a list, load fails before touching the value. With an empty list, in contrast, the
// string and the time would be overwritten.
TEST(BoxedStorage, AStorageWithoutAListIsRefused) {
  Storage detached;
  Boxed::UID uid(kSampleUID);
  Boxed::String string(String("kept"));
  Boxed::DateTime dateTime(at(2024, 1, 2));
  EXPECT_FALSE(uid.save(detached));
  EXPECT_FALSE(uid.load(detached));
  EXPECT_FALSE(string.save(detached));
  EXPECT_FALSE(string.load(detached));
  EXPECT_FALSE(dateTime.save(detached));
  EXPECT_FALSE(dateTime.load(detached));
  EXPECT_EQ(textOf(string.getText()), "kept");
  EXPECT_EQ(dateTime.getValue().day, 2);
}

// ---------------------------------------------------------------------------
// Scripts

struct UIDCall {
  const char* name;
  std::function<Variant()> argument;
  // The expected return value of invokeMethod; when it is false, the result is not looked at.
  bool handled;
  int64_t result;
};

void PrintTo(const UIDCall& c, std::ostream* out) { *out << c.name; }

class BoxedUIDScriptEquals : public ::testing::TestWithParam<UIDCall> {};

TEST_P(BoxedUIDScriptEquals, AnswersForObjectsAndUIDTexts) {
  const UIDCall& c = GetParam();
  // Holds the zero UID, so the cases in which the answer is 1 are those that pass the zero UID.
  Held<Boxed::UID> uid(new Boxed::UID);
  FakeMessage call("equals", {c.argument()});
  Variant result;
  EXPECT_EQ(uid->invokeMethod(result, call), c.handled);
  if (c.handled) {
    EXPECT_EQ(result.valueType(), VariantRecord::kInt);
    EXPECT_EQ(result.intValue, c.result);
  }
}

Variant heldObject(Object* object) {
  Variant value;
  // The variant takes its reference first, and then the creation reference is dropped. The other
  // way round, release would destroy the object before the variant could hold it.
  value.setObject(object->asUnknown(), true);
  object->release();
  return value;
}

// Texts are parsed, and one that is no UID still gives a handled call with 0. An object is judged
// by its class, so a Boxed::String holding the text of the zero UID gives 0 and is not parsed. An
// integer or an empty argument is not handled at all.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BoxedUIDScriptEquals,
    ::testing::Values(
        UIDCall{"ZeroUIDText", [] { return textValue("{00000000-0000-0000-0000-000000000000}"); }, true, 1},
        UIDCall{"OtherUIDText", [] { return textValue(kSampleUIDText); }, true, 0},
        UIDCall{"TextThatIsNoUID", [] { return textValue("x"); }, true, 0},
        UIDCall{"EqualBoxedUID", [] { return heldObject(new Boxed::UID); }, true, 1},
        UIDCall{"OtherBoxedUID", [] { return heldObject(new Boxed::UID(kSampleUID)); }, true, 0},
        UIDCall{"AnotherClass", [] { return heldObject(boxedString("{00000000-0000-0000-0000-000000000000}")); }, true,
                0},
        UIDCall{"Integer", [] { return intValue(0); }, false, 0},
        UIDCall{"NoArgument", [] { return Variant(); }, false, 0}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(BoxedUIDScript, ForeignObjectsAndUnknownMethodsAreNotHandled) {
  Held<Boxed::UID> uid(new Boxed::UID);
  Foreign foreign;
  Variant foreignValue;
  foreignValue.setObject(&foreign, false);
  FakeMessage withForeign("equals", {foreignValue});
  Variant result;
  // An object from outside the framework counts as an unusable argument and not as an unequal one,
  // so the call is refused instead of answering 0.
  EXPECT_FALSE(uid->invokeMethod(result, withForeign));
  FakeMessage unknown("toString");
  EXPECT_FALSE(uid->invokeMethod(result, unknown));

  const MethodRow* methods = Boxed::UID::metaClass.getMethodTable();
  ASSERT_NE(methods, nullptr);
  EXPECT_STREQ(methods[0].name, "equals");
  EXPECT_STREQ(methods[0].arguments, "id: UID | string");
  EXPECT_STREQ(methods[0].returnType, "bool");
  // A row with a null name ends the table, so equals is the one method listed.
  EXPECT_EQ(methods[1].name, nullptr);
}

struct PropertyWrite {
  // Serves as the test name too, so a property can appear once in the table.
  const char* property;
  std::function<Variant()> written;
  int32_t stored;
};

void PrintTo(const PropertyWrite& c, std::ostream* out) { *out << c.property; }

class BoxedDateTimeProperties : public ::testing::TestWithParam<PropertyWrite> {};

TEST_P(BoxedDateTimeProperties, WriteStoresAnIntegerAndReadGivesItBack) {
  const PropertyWrite& c = GetParam();
  // No field starts with a value that a case expects, so reading back the expected number proves
  // that the write happened.
  Held<Boxed::DateTime> dateTime(boxedDateTime(at(1111, 11, 11, 11, 11, 11, 111)));
  EXPECT_TRUE(dateTime->setProperty(c.property, c.written()));
  Variant read;
  ASSERT_TRUE(dateTime->getProperty(read, c.property));
  EXPECT_EQ(read.valueType(), VariantRecord::kInt);
  EXPECT_EQ(read.intValue, c.stored);
}

// Doubles are cut towards zero, 17.9 to 17 and -3.7 to -3, and numbers beyond 32 bits stop at the
// nearest limit. Text and empty variants store 0; "5" is not parsed. The lower limit is written as
// -2147483647 - 1 because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(Fields, BoxedDateTimeProperties,
                         ::testing::Values(PropertyWrite{"year", [] { return intValue(2024); }, 2024},
                                           PropertyWrite{"month", [] { return textValue("5"); }, 0},
                                           PropertyWrite{"day", [] { return floatValue(17.9); }, 17},
                                           PropertyWrite{"hour", [] { return floatValue(-3.7); }, -3},
                                           PropertyWrite{"minute", [] { return Variant(); }, 0},
                                           PropertyWrite{"second", [] { return floatValue(1e30); }, 2147483647},
                                           PropertyWrite{"ms", [] { return intValue(-5000000000LL); },
                                                         -2147483647 - 1}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.property); });

TEST(BoxedDateTimeScript, PropertiesLandInTheirFields) {
  Held<Boxed::DateTime> dateTime(new Boxed::DateTime);
  const char* names[] = {"year", "month", "day", "hour", "minute", "second", "ms"};
  for (int i = 0; i < 7; ++i) {
    // Seven different numbers, so that two mixed-up fields would be noticed.
    dateTime->setProperty(names[i], intValue(i + 1));
  }
  const DateTime& value = dateTime->getValue();
  EXPECT_EQ(value.year, 1);
  EXPECT_EQ(value.month, 2);
  EXPECT_EQ(value.day, 3);
  EXPECT_EQ(value.hour, 4);
  EXPECT_EQ(value.minute, 5);
  EXPECT_EQ(value.second, 6);
  EXPECT_EQ(value.millisecond, 7);

  Variant read;
  // Scripts know this field as "ms"; the C++ name is refused, and so is a known name in another
  // case.
  EXPECT_FALSE(dateTime->getProperty(read, "millisecond"));
  EXPECT_FALSE(dateTime->setProperty("Year", intValue(1)));
  // The properties are answered by getProperty and setProperty alone and are not listed in the
  // class record.
  EXPECT_EQ(Boxed::DateTime::metaClass.getPropertyTable(), nullptr);
}

TEST(BoxedDateTimeScript, ToOrdinalGivesA64BitInteger) {
  Held<Boxed::DateTime> dateTime(new Boxed::DateTime);
  FakeMessage call("toOrdinal");
  Variant result;
  ASSERT_TRUE(dateTime->invokeMethod(result, call));
  EXPECT_EQ(result.valueType(), VariantRecord::kInt);
  // For the default 1900-01-01. The number is 706429 * 86400, and 706429 is 1899 * 12 * 31 + 1,
  // which fits seconds counted over months of 31 days. It needs more than 32 bits.
  EXPECT_EQ(result.intValue, 61035465600LL);
  FakeMessage unknown("toString");
  EXPECT_FALSE(dateTime->invokeMethod(result, unknown));
}

// ---------------------------------------------------------------------------
// VersionNumber

struct VersionCase {
  const char* text;
  VersionNumber expected;
};

TEST(VersionNumberScan, ReadsThePartsThatArePresent) {
  // Scanning stops at the first part that does not start with a number, as in "10.x.3", or when no
  // dot follows the digits, as in "2.5-beta.1". Signs are read: in "3.-1.+2" the -1 comes from the
  // text, and the 2 after it shows that the scan went on. A part that is too large stops at
  // 2147483647 without ending the scan, and a fifth part is ignored.
  const VersionCase cases[] = {
      {"1.2.3.4", {1, 2, 3, 4}},    {"1.2", {1, 2, -1, -1}},
      {"", {-1, -1, -1, -1}},       {"7", {7, -1, -1, -1}},
      {"10.x.3", {10, -1, -1, -1}}, {"2.5-beta.1", {2, 5, -1, -1}},
      {"3.-1.+2", {3, -1, 2, -1}},  {"99999999999.1", {2147483647, 1, -1, -1}},
      {"1.2.3.4.5", {1, 2, 3, 4}},  {"v1.2", {-1, -1, -1, -1}},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from -1, so that a part the scan did not reach stands out from one read as 0.
    VersionNumber version(-1, -1, -1, -1);
    version.scan(String(c.text));
    EXPECT_EQ(version.major, c.expected.major);
    EXPECT_EQ(version.minor, c.expected.minor);
    EXPECT_EQ(version.revision, c.expected.revision);
    EXPECT_EQ(version.build, c.expected.build);
  }
}

TEST(VersionNumberScan, ConstructionFromTextStartsFromZeros) {
  // The constructor sets the parts to 0 before scanning, so missing ones read as 0 and "4.1" is
  // the same as 4.1.0.0.
  const VersionNumber version(String("4.1"));
  EXPECT_EQ(version.major, 4);
  EXPECT_EQ(version.minor, 1);
  EXPECT_EQ(version.revision, 0);
  EXPECT_EQ(version.build, 0);
}

}  // namespace
}  // namespace QEL
