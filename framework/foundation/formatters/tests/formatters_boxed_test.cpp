// Boxed::Formatter: the class record, forwarding to the wrapped formatter,
// interface queries and the script methods.
#include <gtest/gtest.h>

#include <string>

#include "foundation/tests/containerfakes.h"
#include "foundation/formatters/formatterbase.h"
#include "foundation/formatters/formatterboxed.h"
#include "foundation/formatters/formatterregistrar.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"
#include "foundation/tests/foundationtesting.h"

namespace QEL {
namespace {

using ContainerTesting::FakeMessage;
using ContainerTesting::floatValue;
using ContainerTesting::intValue;
using ContainerTesting::textValue;
using FoundationTesting::Held;

std::string textOf(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

// Reads a reference count without changing it: the retain is undone by the release, whose result
// is the count that remains. The object must be alive with at least one reference, or the release
// would destroy it.
uint32_t countOf(IUnknown* unknown) {
  unknown->retain();
  return unknown->release();
}

constexpr UID kExtraUID = makeUID(0x5E1F0A11, 0x0001, 0x0002, 0x0003, 0x000000000004);

// An interface that only the wrapped formatter answers.
class IExtra : public IUnknown {
 protected:
  // Protected, so that nobody deletes the object through this interface; its life ends through
  // release.
  ~IExtra() = default;
};

// A wrapped formatter that answers one more interface, or claims to while
// handing out nothing, and scans every text into a held object.
class FakeFormatter : public FormatterBase, public IExtra {
 public:
  explicit FakeFormatter(bool claimsWithoutInterface = false)
      : FormatterBase("Test.Fake"), answersWithNull(claimsWithoutInterface) {}

  // Answers the extra interface here and leaves the others to FormatterBase. With answersWithNull
  // set it reports success, hands out null and takes no reference, which is the case the box has
  // to tell from a real answer.
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == kExtraUID) {
      *obj = answersWithNull ? nullptr : static_cast<IExtra*>(this);
      // The reference belongs to the caller, who releases it. Without a pointer handed out there
      // is nobody to release it, so none is taken.
      if (!answersWithNull) {
        retain();
      }
      return kResultOk;
    }
    return FormatterBase::queryInterface(interfaceId, obj);
  }
  // FormatterBase and IExtra both bring in the reference counting methods. These overrides send
  // both to one count, so a pointer obtained as IExtra can be released as such.
  uint32_t retain() override { return FormatterBase::retain(); }
  uint32_t release() override { return FormatterBase::release(); }

  int getFlags() const override { return 6; }
  // Writes the text even when it answers false, which it does for an empty value.
  bool print(String& text, const Variant& value) const override {
    text.assign("fake:");
    String shown;
    value.toText(shown);
    text.append(shown);
    return value.valueType() != VariantRecord::kEmpty;
  }
  bool scan(Variant& value, const String& text) const override {
    if (text.isEmpty()) {
      return false;
    }
    // The cast goes through IExtra because the fake reaches IUnknown by two bases, and a direct
    // cast would be ambiguous.
    value.setObject(static_cast<IUnknown*>(static_cast<IExtra*>(held)));
    return true;
  }

  // A plain pointer that this class neither retains nor releases; the test that sets it keeps the
  // target alive.
  FakeFormatter* held = nullptr;

 protected:
  ~FakeFormatter() override = default;

 private:
  const bool answersWithNull;
};

// The lookup result is used unchecked, so the name must be a registered one. The caller owns the
// reference that create gives and has to release it.
Formatter* madeBy(const char* name) { return findFormatterRegistrar(name)->create(); }

TEST(BoxedFormatter, ClassRecord) {
  const MetaClass& record = Boxed::Formatter::metaClass;
  EXPECT_STREQ(record.getClassName(), "Boxed::Formatter");
  EXPECT_STREQ(record.getPersistentName(), "Formatter");
  EXPECT_STREQ(record.getNamespace(), "QEL");
  EXPECT_EQ(record.getParentClass(), &Object::metaClass);
  EXPECT_EQ(RuntimeRegistry::instance().getClassRegistry().findClass("Formatter"), &record);
  const MethodRow* methods = record.getMethodTable();
  ASSERT_NE(methods, nullptr);
  EXPECT_STREQ(methods[0].name, "print");
  EXPECT_STREQ(methods[0].arguments, "value: variant");
  EXPECT_STREQ(methods[0].returnType, "string");
  EXPECT_STREQ(methods[1].name, "scan");
  EXPECT_STREQ(methods[1].arguments, "value: string");
  EXPECT_STREQ(methods[1].returnType, "variant");
  // A row with a null name ends the table, so this also proves that there are just two methods.
  EXPECT_EQ(methods[2].name, nullptr);
}

// A box made through its class record has no formatter to forward to. Its operations then answer
// false and leave the caller's text and value as they were.
TEST(BoxedFormatter, MadeByItsClassItWrapsNothing) {
  Held<Object> created(Boxed::Formatter::metaClass.createObject());
  ASSERT_NE(created.object, nullptr);
  auto* box = castObject<Boxed::Formatter>(created->asUnknown());
  ASSERT_NE(box, nullptr);
  const Formatter& asFormatter = *box;
  EXPECT_EQ(asFormatter.getFlags(), 0);
  EXPECT_EQ(asFormatter.getName(), nullptr);
  String text("kept");
  EXPECT_FALSE(asFormatter.print(text, floatValue(0.5)));
  EXPECT_EQ(textOf(text), "kept");
  Variant value = intValue(3);
  EXPECT_FALSE(asFormatter.scan(value, String("50%")));
  EXPECT_EQ(value.intValue, 3);

  Variant result;
  FakeMessage print("print", {floatValue(0.5)});
  FakeMessage scan("scan", {textValue("50%")});
  // Without a wrapped formatter the call itself fails. That differs from a wrapped formatter that
  // cannot read the text, where the call succeeds with an empty result.
  EXPECT_FALSE(box->invokeMethod(result, print));
  EXPECT_FALSE(box->invokeMethod(result, scan));
  EXPECT_EQ(result.valueType(), VariantRecord::kEmpty);

  void* unknown = nullptr;
  EXPECT_EQ(box->queryInterface(kExtraUID, &unknown), kNoInterface);
  EXPECT_EQ(unknown, nullptr);
}

TEST(BoxedFormatter, ForwardsTheFormatterOperationsThroughItsOwnTable) {
  Formatter* percent = madeBy("System.Percent");
  Held<Boxed::Formatter> box(new Boxed::Formatter(percent));
  // One reference comes from create and one from the box. After the release below, the box alone
  // keeps percent alive, and the pointer stays good for comparing while the box lives.
  EXPECT_EQ(countOf(percent), 2u) << "the box holds a reference of its own";
  percent->release();

  Formatter* asFormatter = nullptr;
  ASSERT_EQ(queryInterfaceOf(box->asUnknown(), &asFormatter), kResultOk);
  EXPECT_NE(asFormatter, percent) << "answered with the box's own table";
  // One reference is held by box and one was added by the query; the release at the end gives the
  // latter back.
  EXPECT_EQ(countOf(box->asUnknown()), 2u);
  EXPECT_EQ(asFormatter->getFlags(), Formatter::kNormalized);
  EXPECT_STREQ(asFormatter->getName(), "System.Percent");
  String text;
  EXPECT_TRUE(asFormatter->print(text, floatValue(0.5)));
  EXPECT_EQ(textOf(text), "50%");
  Variant value;
  EXPECT_TRUE(asFormatter->scan(value, String("25%")));
  EXPECT_EQ(value.floatValue, 0.25);
  asFormatter->release();
}

TEST(BoxedFormatter, CloneSharesAndDestructionReleasesTheWrappedFormatter) {
  // The test keeps this first reference through the inner scope, so that the count can still be
  // read after both boxes are gone.
  auto* fake = new FakeFormatter;
  {
    Held<Boxed::Formatter> box(new Boxed::Formatter(fake));
    Held<Object> copy(box->clone());
    auto* copiedBox = castObject<Boxed::Formatter>(copy->asUnknown());
    ASSERT_NE(copiedBox, nullptr);
    EXPECT_STREQ(copiedBox->getName(), "Test.Fake");
    // Three references: the test's own, the box's and the clone's. A clone that copied the
    // formatter instead of sharing it would leave two here.
    EXPECT_EQ(countOf(static_cast<Formatter*>(fake)), 3u);
  }
  EXPECT_EQ(countOf(static_cast<Formatter*>(fake)), 1u);
  static_cast<Formatter*>(fake)->release();
}

TEST(BoxedFormatter, OtherInterfacesComeFromTheWrappedFormatter) {
  auto* fake = new FakeFormatter;
  Held<Boxed::Formatter> box(new Boxed::Formatter(fake));
  // From here on the box's reference keeps the fake alive, so the raw pointer may still be
  // compared below.
  static_cast<Formatter*>(fake)->release();

  void* extra = nullptr;
  ASSERT_EQ(box->queryInterface(kExtraUID, &extra), kResultOk);
  // The pointer is the fake's own and not a wrapper, so the reference to release is one on the
  // fake.
  EXPECT_EQ(extra, static_cast<IExtra*>(fake));
  static_cast<IExtra*>(extra)->release();

  // The common interfaces stay the box's own.
  void* script = nullptr;
  ASSERT_EQ(box->queryInterface(IScriptObject::iid, &script), kResultOk);
  EXPECT_EQ(script, static_cast<IScriptObject*>(box.object));
  static_cast<IScriptObject*>(script)->release();

  // Starts as a pointer that is not null, so that the check below proves the failed query cleared
  // it.
  void* none = box.object;
  EXPECT_EQ(box->queryInterface(makeUID(9, 9, 9, 9, 9), &none), kNoInterface);
  EXPECT_EQ(none, nullptr);
}

TEST(BoxedFormatter, AWrappedAnswerWithoutAnInterfaceIsNoAnswer) {
  // With true the fake answers kResultOk and a null pointer. The box must look at the pointer as
  // well as the result code, and turn this into kNoInterface.
  auto* fake = new FakeFormatter(true);
  Held<Boxed::Formatter> box(new Boxed::Formatter(fake));
  static_cast<Formatter*>(fake)->release();
  void* extra = box.object;
  EXPECT_EQ(box->queryInterface(kExtraUID, &extra), kNoInterface);
  EXPECT_EQ(extra, nullptr);
}

TEST(BoxedFormatter, ScriptPrintGivesAStringOfItsOwn) {
  Formatter* percent = madeBy("System.Percent");
  Held<Boxed::Formatter> box(new Boxed::Formatter(percent));
  percent->release();

  Variant result;
  FakeMessage print("print", {floatValue(0.5)});
  ASSERT_TRUE(box->invokeMethod(result, print));
  ASSERT_EQ(result.valueType(), VariantRecord::kString);
  // The result must own its string, since it outlives the call that printed the text.
  EXPECT_TRUE(result.isOwning());
  String text;
  result.toString(text);
  EXPECT_EQ(textOf(text), "50%");

  // A name that is not in the method table is refused even though the argument would suit print.
  FakeMessage unknown("format", {floatValue(0.5)});
  EXPECT_FALSE(box->invokeMethod(result, unknown));
}

TEST(BoxedFormatter, ScriptScanReadsTheArgumentsText) {
  Formatter* percent = madeBy("System.Percent");
  Held<Boxed::Formatter> box(new Boxed::Formatter(percent));
  percent->release();

  struct Case {
    Variant argument;
    double value;
  };
  // The argument is turned into text before the scan: the integer 25 reads as "25" and gives 0.25,
  // and 12.5 reads as "12.5" and gives 0.125. The percent sign is not required.
  const Case cases[] = {{textValue("50%"), 0.5}, {intValue(25), 0.25}, {floatValue(12.5), 0.125}};
  for (const Case& c : cases) {
    Variant result;
    FakeMessage scan("scan", {c.argument});
    ASSERT_TRUE(box->invokeMethod(result, scan));
    ASSERT_EQ(result.valueType(), VariantRecord::kFloat);
    EXPECT_DOUBLE_EQ(result.floatValue, c.value);
  }

  // A text the formatter cannot read gives an empty value.
  Variant result;
  FakeMessage unreadable("scan", {textValue("lots")});
  ASSERT_TRUE(box->invokeMethod(result, unreadable));
  EXPECT_EQ(result.valueType(), VariantRecord::kEmpty);
}

// The wrapped scan yields an object, and the script result must hold a reference to it that does
// not depend on the formatter.
TEST(BoxedFormatter, ScriptScanResultHoldsItsOwnReference) {
  auto* fake = new FakeFormatter;
  auto* target = new FakeFormatter;
  fake->held = target;
  Held<Boxed::Formatter> box(new Boxed::Formatter(fake));
  static_cast<Formatter*>(fake)->release();
  {
    Variant result;
    FakeMessage scan("scan", {textValue("x")});
    ASSERT_TRUE(box->invokeMethod(result, scan));
    ASSERT_EQ(result.valueType(), VariantRecord::kObject);
    EXPECT_TRUE(result.isOwning());
    // One reference is the test's and one is the result's; the fake's held pointer is not counted.
    EXPECT_EQ(countOf(static_cast<Formatter*>(target)), 2u);
  }
  EXPECT_EQ(countOf(static_cast<Formatter*>(target)), 1u);
  static_cast<Formatter*>(target)->release();
}

}  // namespace
}  // namespace QEL
