// Parameter itself: identity and class records, the on/off switch, text,
// taking values from other parameters, the resolver, copies and the script
// interface.
#include <gtest/gtest.h>

#include "app/curves/concavecurve.h"
#include "app/parameters/extensionprovider.h"
#include "app/parameters/floatparam.h"
#include "app/parameters/intparam.h"
#include "app/parameters/listparameter.h"
#include "app/curves/paramcurveinterface.h"
#include "app/parameters/parameter.h"
#include "app/parameters/parameterresolver.h"
#include "foundation/formatters/formatterboxed.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/systemidentifiers.h"
#include "app/tests/paramtesting.h"

namespace QEL {
namespace {

using namespace ParamTesting;

// A plain Parameter is an on/off switch with the range 0 to 1. adopt takes over the reference that
// new created, so the returned pointer is the sole owner and the retain count starts at 1.
SharedPtr<Parameter> makeSwitch(const char* name = "switch") {
  return SharedPtr<Parameter>::adopt(new Parameter(name));
}

// Each class is looked up by its registered name and built through its factory, so a missing
// registration, a wrong UID and a factory for the wrong class all show up here.
TEST(ParameterIdentity, ClassRecordsAreRegisteredWithNamespaceAndUID) {
  struct Row {
    const char* name;
    UID uid;
    int type;
  };
  const Row rows[] = {
      {"Parameter", Parameter::classUID, 0},
      {"IntParam", IntParam::classUID, 1},
      {"FloatParam", FloatParam::classUID, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass(row.name);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->getNamespace(), "QEL");
    EXPECT_EQ(*record->getClassUID(), row.uid);
    // The factory hands over one reference, which the release at the end of the loop gives back.
    // The cast in between adds none.
    Object* made = record->createObject();
    ASSERT_NE(made, nullptr);
    auto* param = castObject<Parameter>(made->asUnknown());
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->getType(), row.type);
    // The factory passes no constructor arguments, so the name stays empty.
    EXPECT_TRUE(param->getName().isEmpty());
    made->release();
  }
  EXPECT_EQ(*IntParam::metaClass.getParentClass()->getClassUID(), Parameter::classUID);
}

// Interfaces obtained by query count on the object itself. One query raises the count from 1 to 2,
// a second adds another, and two releases bring it back to 1.
TEST(ParameterIdentity, AnswersIParameterAndTheObjectInterfacesSharingOneCount) {
  SharedPtr<Parameter> param = makeSwitch();
  IParameter* asParam = nullptr;
  ASSERT_EQ(queryInterfaceOf(param->asUnknown(), &asParam), kResultOk);
  EXPECT_EQ(asParam, param->asParameter());
  EXPECT_EQ(param->getRetainCount(), 2u);
  // The second query starts from the IParameter pointer rather than the object, which shows that
  // one interface leads to the others.
  ISubject* subject = nullptr;
  ASSERT_EQ(queryInterfaceOf(static_cast<IUnknown*>(asParam), &subject), kResultOk);
  EXPECT_EQ(subject, param->asSubject());
  EXPECT_EQ(castObject<Parameter>(asParam), param.get());
  subject->release();
  asParam->release();
  EXPECT_EQ(param->getRetainCount(), 1u);
  EXPECT_EQ(param->getOriginal(), param->asParameter());
}

TEST(ParameterSwitch, StartsOffWithTheDocumentedFields) {
  SharedPtr<Parameter> param = makeSwitch("power");
  EXPECT_STREQ(param->getName().str(), "power");
  EXPECT_EQ(param->getTag(), -1);
  EXPECT_EQ(param->getUserValue(), 0);
  EXPECT_EQ(param->getController(), nullptr);
  EXPECT_EQ(param->getCurve(), nullptr);
  EXPECT_EQ(param->getFormatter(), nullptr);
  EXPECT_TRUE(param->isEnabled());
  EXPECT_TRUE(param->canIncrement());
  EXPECT_EQ(param->getPrecision(), 1);
  // A switch accepts only the precision it already has: 1 succeeds and 2 is refused.
  EXPECT_TRUE(param->setPrecision(1));
  EXPECT_FALSE(param->setPrecision(2));
  EXPECT_EQ(param->getMin().intValue, 0);
  EXPECT_EQ(param->getMax().intValue, 1);
  EXPECT_EQ(param->getValue().valueType(), VariantRecord::kInt);
  EXPECT_EQ(param->getValue().intValue, 0);
}

TEST(ParameterSwitch, ValuesAreTruncatedAndClampedToOnOff) {
  struct Row {
    const char* label;
    Variant input;
    int64_t stored;
  };
  // Truncation comes before clamping: 0.9 becomes 0, while 1.5 becomes 1 and is already in range.
  // 1e300 fits no 64-bit integer, so it has to end at the upper limit instead of overflowing.
  const Row rows[] = {
      {"one", intOf(1), 1},         {"five clamps to on", intOf(5), 1},
      {"0.9 truncates to off", doubleOf(0.9), 0}, {"1.5 truncates to on", doubleOf(1.5), 1},
      {"negative", intOf(-3), 0},   {"text counts as 0", stringOf("1"), 0},
      {"huge double", doubleOf(1e300), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SharedPtr<Parameter> param = makeSwitch();
    // The switch is turned on first so that the rows expecting 0 need a real write. From the
    // initial 0 they would pass even if the input were ignored.
    param->setValue(intOf(1), false);
    param->setValue(row.input, false);
    EXPECT_EQ(param->getValue().intValue, row.stored);
  }
}

TEST(ParameterSwitch, DefaultLivesBesideTheValue) {
  SharedPtr<Parameter> param = makeSwitch();
  // The default follows the same rule as the value: 0.9 truncates to 0, and 2 clamps to 1.
  param->setDefault(doubleOf(0.9));
  EXPECT_EQ(param->getDefault().intValue, 0);
  param->setDefault(intOf(2));
  EXPECT_EQ(param->getDefault().intValue, 1);
  EXPECT_EQ(param->getValue().intValue, 0) << "the value bit is a different bit";
  // The opposite direction: with the value on, clearing the default must not clear the value.
  param->setValue(intOf(1), false);
  param->setDefault(intOf(0));
  EXPECT_EQ(param->getValue().intValue, 1);
}

TEST(ParameterSwitch, NormalizedPositionSwitchesOnOnlyAtTheEnd) {
  SharedPtr<Parameter> param = makeSwitch();
  // The switch truncates the position, so 0.99 is still off. IntParam rounds positions instead, as
  // the takeValue test shows.
  param->setNormalized(0.99f, false);
  EXPECT_EQ(param->getValue().intValue, 0);
  param->setNormalized(1.0f, false);
  EXPECT_EQ(param->getValue().intValue, 1);
  EXPECT_EQ(param->getNormalized(), 1.0f);
  EXPECT_EQ(param->normalize(intOf(7)), 1.0f) << "positions are clamped to 0..1";
  // denormalize returns the unrounded position in the range as a float; only storing it makes it 0
  // or 1. 0.25 is exact in binary, so the plain comparison holds.
  EXPECT_EQ(param->denormalize(0.25f).floatValue, 0.25);
}

TEST(ParameterSwitch, IncrementAndDecrementStopAtTheEnds) {
  FakeController controller;
  SharedPtr<Parameter> param = makeSwitch();
  param->connect(&controller, 3);
  // The value is already 0, so nothing changes and the controller is not told.
  param->decrement();
  EXPECT_EQ(controller.changedCalls(), 0);
  param->increment();
  EXPECT_EQ(param->getValue().intValue, 1);
  EXPECT_EQ(controller.changedCalls(), 1) << "stepping always updates the controller";
  // At the maximum a further step changes nothing, so the count stays at the 1 left by the first
  // increment.
  param->increment();
  EXPECT_EQ(controller.changedCalls(), 1);
}

TEST(ParameterText, SwitchTextWithoutFormatter) {
  struct Row {
    const char* text;
    int64_t stored;
  };
  // Only a text that reads as exactly 1 switches on.
  const Row rows[] = {{"1", 1}, {"0", 0}, {"2", 0}, {"1.7", 1}, {"on", 0}, {"", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    SharedPtr<Parameter> param = makeSwitch();
    // Each row starts from the opposite of its expected state. "on", for example, starts at 1 and
    // must end at 0, so a text that reads as no number still writes the value.
    param->setValue(intOf(1 - row.stored), false);
    param->fromString(String(row.text), false);
    EXPECT_EQ(param->getValue().intValue, row.stored);
  }
  SharedPtr<Parameter> param = makeSwitch();
  String text("value: ");
  param->toString(text);
  EXPECT_EQ(textOf(text), "value: 0") << "the switch appends its text";
}

TEST(ParameterText, FormatterPrintsValueOrPositionAndScansBack) {
  // The test keeps the creation reference of both formatters until the end, which lets it check
  // that the parameter returns every reference it took.
  auto* plain = new FakeFormatter(0, "v=");
  auto* positional = new FakeFormatter(Formatter::kNormalized, "n=");
  SharedPtr<IntParam> param = SharedPtr<IntParam>::adopt(new IntParam("level", 4));
  param->setValue(intOf(2), false);

  param->setFormatter(plain);
  // With a formatter the old content is replaced, whereas the switch without one appends to it.
  String text("stale");
  param->toString(text);
  EXPECT_EQ(textOf(text), "v=2");
  param->fromString(String("3"), false);
  EXPECT_EQ(param->getValue().intValue, 3);

  // Setting another formatter also drops the reference to the previous one. This one is flagged
  // kNormalized, so it is given the position: 3 in the range 0 to 4 prints as 0.75.
  param->setFormatter(positional);
  param->toString(text);
  EXPECT_EQ(textOf(text), "n=0.75");
  // The scanned 0.25 is a position, and 0.25 of 4 gives 1.
  param->fromString(String("0.25"), false);
  EXPECT_EQ(param->getValue().intValue, 1) << "a positional formatter scans a position";

  // A text the formatter cannot scan must leave the value alone and send no signal, even with
  // update requested.
  SignalRecorder recorder;
  param->addObserver(&recorder);
  param->fromString(String("nothing to read"), true);
  EXPECT_EQ(param->getValue().intValue, 1);
  EXPECT_TRUE(recorder.ids.empty());
  // The recorder is declared after the parameter and destroyed before it, so it has to be detached
  // first.
  param->removeObserver(&recorder);

  // Removing the formatter drops the last reference held by the parameter, leaving each formatter
  // with only the one of the test.
  param->setFormatter(nullptr);
  EXPECT_EQ(plain->getRetainCount(), 1u);
  EXPECT_EQ(positional->getRetainCount(), 1u);
  plain->release();
  positional->release();
}

TEST(ParameterTakeValue, SameRangeCopiesTheValueOtherwiseThePosition) {
  SharedPtr<FloatParam> source = SharedPtr<FloatParam>::adopt(new FloatParam("source"));
  source->setValue(doubleOf(50.7), false);
  SharedPtr<IntParam> target = SharedPtr<IntParam>::adopt(new IntParam("target", 100));

  // 0..100 against 0.0..100.0: not the same range, so the position travels
  // and rounds (copying the value would truncate to 50).
  target->takeValue(source.get(), false);
  EXPECT_EQ(target->getValue().intValue, 51);

  SharedPtr<IntParam> twin = SharedPtr<IntParam>::adopt(new IntParam("twin", 100));
  twin->setValue(intOf(37), false);
  // Both are integer ranges from 0 to 100, so 37 is copied without passing through a position.
  target->takeValue(twin.get(), false);
  EXPECT_EQ(target->getValue().intValue, 37);

  SharedPtr<IntParam> wide = SharedPtr<IntParam>::adopt(new IntParam("wide", 1000));
  wide->setValue(intOf(250), false);
  // 250 of 1000 is the position 0.25, which becomes 25 in the range up to 100.
  target->takeValue(wide.get(), false);
  EXPECT_EQ(target->getValue().intValue, 25);

  FakeController controller;
  target->connect(&controller, 1);
  // The target still holds 25, so taking 37 is a real change and reaches the controller once.
  target->takeValue(twin.get(), true);
  EXPECT_EQ(controller.changedCalls(), 1);
  // A null source is ignored and the value stays at 37.
  target->takeValue(nullptr, true);
  EXPECT_EQ(target->getValue().intValue, 37);
}

TEST(ParameterCopy, CloneSharesCurveAndFormatterButNotTheController) {
  FakeController controller;
  auto* formatter = new FakeFormatter(0);
  SharedPtr<Parameter> param = makeSwitch("original");
  param->connect(&controller, 12);
  param->setUserValue(9);
  // The value of a switch is itself one of its state bits, so setting onOffValue turns it on. The
  // copy is expected to report 1 without any call to setValue.
  param->setState(IParameter::storable | IParameter::onOffValue, true);
  param->setFormatter(formatter);
  auto* curve = new ConcaveCurve;
  param->setCurve(curve->asCurve());
  // The test gives up its own reference at once, leaving the curve to the parameter.
  curve->release();

  // clone returns a new object with one reference that belongs to the caller, so the copy is
  // released by hand below.
  auto* copy = castObject<Parameter>(param->clone()->asUnknown());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->getName().str(), "original");
  EXPECT_EQ(copy->getTag(), 12);
  EXPECT_EQ(copy->getUserValue(), 9);
  EXPECT_TRUE(copy->getState(IParameter::storable));
  EXPECT_EQ(copy->getValue().intValue, 1);
  EXPECT_EQ(copy->getController(), nullptr);
  EXPECT_EQ(copy->getCurve(), param->getCurve());
  EXPECT_EQ(copy->getFormatter(), formatter);
  EXPECT_EQ(formatter->getRetainCount(), 3u);
  copy->release();
  EXPECT_EQ(formatter->getRetainCount(), 2u);
  param = SharedPtr<Parameter>();
  EXPECT_EQ(formatter->getRetainCount(), 1u);
  formatter->release();
}

// A controller that may offer a resolver itself or through its "Resolver" extension.
class ResolvingController : public FakeController, public IExtensionProvider, public IParameterResolver {
 public:
  // Selects which interface queryInterface admits to. The class inherits both in every mode, so
  // only the query answer tells the modes apart.
  enum Offer { kNothing, kDirect, kExtension };
  explicit ResolvingController(Offer how) : offer(how) {}

  // The two special interfaces are answered only in their matching mode; everything else goes to
  // FakeController. The casts matter because each base has its own address inside the object, and
  // the caller will use the void pointer as exactly the interface it asked for.
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IParameterResolver::iid && offer == kDirect) {
      *obj = static_cast<IParameterResolver*>(this);
    } else if (interfaceId == IExtensionProvider::iid && offer == kExtension) {
      *obj = static_cast<IExtensionProvider*>(this);
    } else {
      return FakeController::queryInterface(interfaceId, obj);
    }
    ++references;
    return kResultOk;
  }
  // One override serves all the bases, so a reference taken through either added interface lands
  // in the same FakeController count.
  uint32_t retain() override { return FakeController::retain(); }
  uint32_t release() override { return FakeController::release(); }

  // The extension is returned without an added reference, so a caller must not release what it
  // gets here. The requested name is recorded for the test to check.
  IUnknown* getExtension(const MutableCString& identifier) override {
    askedFor = identifier.str();
    return identifier == "Resolver" ? static_cast<IParameterResolver*>(&extension) : nullptr;
  }
  IUnknown* resolve(IParameter* parameter) override {
    resolved = parameter;
    return &answer;
  }

  // The extension object: a resolver of its own.
  struct Extension : public IParameterResolver {
    // Only the resolver interface is known here, and a successful answer counts one reference. Any
    // other request clears the output pointer.
    tresult queryInterface(const UID& interfaceId, void** obj) override {
      if (interfaceId == IParameterResolver::iid) {
        ++references;
        *obj = static_cast<IParameterResolver*>(this);
        return kResultOk;
      }
      *obj = nullptr;
      return kNoInterface;
    }
    uint32_t retain() override { return uint32_t(++references); }
    // Counting never deletes, because the extension is a member of its controller and lives
    // exactly as long. Balanced use brings the count back to 0.
    uint32_t release() override { return uint32_t(--references); }
    IUnknown* resolve(IParameter* parameter) override {
      resolved = parameter;
      // Returning itself, rather than the answer member of the controller, shows the test which of
      // the two resolvers was called.
      return this;
    }
    int references = 0;
    IParameter* resolved = nullptr;
  };

  Offer offer;
  std::string askedFor;
  IParameter* resolved = nullptr;
  Extension extension;
  // Stands in as the object that a direct resolve returns; only its address is compared.
  SignalRecorder answer;
};

TEST(ParameterResolve, AsksTheControllerOrItsResolverExtension) {
  SharedPtr<Parameter> param = makeSwitch();
  EXPECT_EQ(param->resolve(), nullptr) << "no controller";

  ResolvingController direct(ResolvingController::kDirect);
  param->connect(&direct, 1);
  EXPECT_EQ(param->resolve(), static_cast<IUnknown*>(&direct.answer));
  EXPECT_EQ(direct.resolved, param->asParameter());
  // A count of 0 while still connected means that the reference taken to call the resolver was
  // given back and that connect holds none.
  EXPECT_EQ(direct.references, 0);

  ResolvingController viaExtension(ResolvingController::kExtension);
  param->connect(&viaExtension, 1);
  EXPECT_EQ(param->resolve(), static_cast<IUnknown*>(&viaExtension.extension));
  EXPECT_EQ(viaExtension.askedFor, "Resolver");
  EXPECT_EQ(viaExtension.extension.resolved, param->asParameter());
  EXPECT_EQ(viaExtension.references, 0);
  // Both objects must be balanced: the controller, queried for its extensions, and the extension,
  // queried for the resolver.
  EXPECT_EQ(viaExtension.extension.references, 0);

  ResolvingController neither(ResolvingController::kNothing);
  param->connect(&neither, 1);
  // A controller that offers neither interface gives the same null as having no controller.
  EXPECT_EQ(param->resolve(), nullptr);
  EXPECT_EQ(neither.references, 0);
}

// Script calls go through a message, as a script engine would send them.
bool call(Parameter& param, Variant& result, Message* message) {
  // The answer is saved before the release because the helper owns the message: callers pass a
  // fresh one and keep no reference. It is released whether or not the call was understood.
  const bool answered = param.invokeMethod(result, *message->asMessage());
  message->release();
  return answered;
}

TEST(ParameterScript, PropertiesReadAndWriteThroughTheParameter) {
  SharedPtr<IntParam> param = SharedPtr<IntParam>::adopt(new IntParam("level", 10));
  Variant value;
  ASSERT_TRUE(param->getProperty(value, "type"));
  EXPECT_EQ(value.intValue, 1);
  EXPECT_FALSE(param->setProperty("type", intOf(2))) << "a script cannot change the type";

  EXPECT_TRUE(param->setProperty("value", stringOf("7")));
  EXPECT_EQ(param->getValue().intValue, 7) << "a numeric text reads as the number";
  // Doubles are truncated on an integer parameter, so 3.9 is stored as 3.
  EXPECT_TRUE(param->setProperty("value", doubleOf(3.9)));
  EXPECT_EQ(param->getValue().intValue, 3);
  EXPECT_TRUE(param->setProperty("max", intOf(5)));
  EXPECT_TRUE(param->getProperty(value, "max"));
  EXPECT_EQ(value.intValue, 5);
  EXPECT_TRUE(param->setProperty("min", intOf(1)));
  EXPECT_TRUE(param->setProperty("default", intOf(4)));
  EXPECT_EQ(param->getDefault().intValue, 4);

  EXPECT_TRUE(param->setProperty("name", stringOf("gain")));
  EXPECT_STREQ(param->getName().str(), "gain");
  ASSERT_TRUE(param->getProperty(value, "name"));
  EXPECT_EQ(textOf(String(value.string)), "gain");
  // The write still reports success, since the property exists, although its effect is to clear
  // the name.
  EXPECT_TRUE(param->setProperty("name", intOf(5)));
  EXPECT_TRUE(param->getName().isEmpty()) << "a value that is not a string names nothing";

  // This property goes through the text of the parameter. 2 lies within the limits 1 to 5 set
  // above, so it reads back unchanged.
  EXPECT_TRUE(param->setProperty("string", stringOf("2")));
  ASSERT_TRUE(param->getProperty(value, "string"));
  EXPECT_EQ(textOf(String(value.string)), "2");

  EXPECT_TRUE(param->setProperty("enabled", intOf(0)));
  EXPECT_FALSE(param->isEnabled());
  ASSERT_TRUE(param->getProperty(value, "enabled"));
  EXPECT_EQ(value.intValue, 0);
  // Any number will do for a flag; the double 1.0 switches it on just as the integer 1 would.
  EXPECT_TRUE(param->setProperty("signalAlways", doubleOf(1.0)));
  EXPECT_TRUE(param->getState(IParameter::signalAlways));
  EXPECT_TRUE(param->setProperty("reverse", intOf(1)));
  ASSERT_TRUE(param->getProperty(value, "reverse"));
  EXPECT_EQ(value.intValue, 1);

  // An unknown property name fails in both directions.
  EXPECT_FALSE(param->getProperty(value, "colour"));
  EXPECT_FALSE(param->setProperty("colour", intOf(1)));
}

TEST(ParameterScript, ScriptValuesFollowTheParameterType) {
  struct Row {
    const char* label;
    // A plain function pointer is enough because the lambdas capture nothing. Each row builds its
    // own parameter, so no value carries over between rows.
    Parameter* (*make)();
    Variant input;
    double stored;
  };
  const Row rows[] = {
      {"int takes an int", []() -> Parameter* { return new IntParam("i", 10); }, intOf(4), 4},
      {"int truncates a double", []() -> Parameter* { return new IntParam("i", 10); }, doubleOf(6.8), 6},
      {"int reads a numeric text", []() -> Parameter* { return new IntParam("i", 10); }, stringOf("9"), 9},
      {"int leaves other text to fromString", []() -> Parameter* { return new IntParam("i", 10); },
       stringOf("many"), 0},
      {"float reads a decimal text", []() -> Parameter* { return new FloatParam("f"); }, stringOf("2.5"), 2.5},
      {"float takes an int", []() -> Parameter* { return new FloatParam("f"); }, intOf(12), 12},
      {"switch reads a text", []() -> Parameter* { return new Parameter("s"); }, stringOf("1"), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SharedPtr<Parameter> param = SharedPtr<Parameter>::adopt(row.make());
    Variant result;
    // The return value says only that the method was understood, so it is true even for "many",
    // which holds no number.
    EXPECT_TRUE(call(*param, result, new Message("setValue", row.input)));
    const Variant stored = param->getValue();
    // Float parameters store a float and the others an integer. Converting the integer lets one
    // column of doubles cover both, such as 6.8 stored as 6 and compared as 6.0.
    EXPECT_EQ(stored.valueType() == VariantRecord::kFloat ? stored.floatValue : double(stored.intValue),
              row.stored);
  }
}

TEST(ParameterScript, MethodsAnswerAndAct) {
  FakeController controller;
  SharedPtr<IntParam> param = SharedPtr<IntParam>::adopt(new IntParam("level", 10));
  param->connect(&controller, 1);
  Variant result;

  // Position 0.5 of the range 0 to 10 gives 5.
  EXPECT_TRUE(call(*param, result, new Message("setNormalized", doubleOf(0.5))));
  EXPECT_EQ(param->getValue().intValue, 5);
  EXPECT_EQ(controller.changedCalls(), 0) << "update defaults to false";
  // The published signature misspells the second name; it is still the update flag.
  EXPECT_TRUE(call(*param, result, new Message("setNormalized", intOf(1), intOf(1))));
  EXPECT_EQ(param->getValue().intValue, 10);
  EXPECT_EQ(controller.changedCalls(), 1);

  EXPECT_TRUE(call(*param, result, new Message("getNormalized")));
  EXPECT_EQ(result.valueType(), VariantRecord::kFloat);
  EXPECT_EQ(result.floatValue, 1.0);

  EXPECT_TRUE(call(*param, result, new Message("fromString", stringOf("3"), intOf(1))));
  EXPECT_EQ(param->getValue().intValue, 3);
  // The counts are cumulative: one change came from setNormalized and this second one from
  // fromString.
  EXPECT_EQ(controller.changedCalls(), 2);

  EXPECT_TRUE(call(*param, result, new Message("setSignalAlways")));
  EXPECT_TRUE(param->getState(IParameter::signalAlways)) << "without argument the state goes on";
  EXPECT_TRUE(call(*param, result, new Message("setSignalAlways", intOf(0))));
  EXPECT_FALSE(param->getState(IParameter::signalAlways));

  // An unknown method makes the call itself fail.
  EXPECT_FALSE(call(*param, result, new Message("explode")));
}

TEST(ParameterScript, IsTypeFollowsTheClassTree) {
  SharedPtr<IntParam> param = SharedPtr<IntParam>::adopt(new IntParam("level", 10));
  struct Row {
    const char* name;
    bool expected;
  };
  const Row rows[] = {
      {"IntParam", true}, {"Parameter", true}, {"Object", true}, {"FloatParam", false}, {"NoSuchParam", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Variant result;
    // The verdict is in the result, not in the return value: an unregistered class name is still a
    // valid question and is answered with 0.
    EXPECT_TRUE(call(*param, result, new Message("isType", stringOf(row.name))));
    EXPECT_EQ(result.intValue, row.expected ? 1 : 0);
  }
}

TEST(ParameterScript, CurveByNameSetsReplacesAndRemoves) {
  SharedPtr<FloatParam> param = SharedPtr<FloatParam>::adopt(new FloatParam("f"));
  Variant result;
  EXPECT_TRUE(call(*param, result, new Message("setCurve", stringOf("linrev"))));
  IParamCurve* linrev = param->getCurve();
  ASSERT_NE(linrev, nullptr);
  // The curve mirrors the position: 1 - 0.25 is 0.75.
  EXPECT_DOUBLE_EQ(linrev->fromLinear(0.25), 0.75);

  // Failing must leave the present curve in place, which the pointer comparison below confirms.
  EXPECT_FALSE(call(*param, result, new Message("setCurve"))) << "a call without a name fails";
  EXPECT_EQ(param->getCurve(), linrev);

  // Unlike the missing name, an unknown one counts as a handled call, so it returns true even
  // though the curve is removed.
  EXPECT_TRUE(call(*param, result, new Message("setCurve", stringOf("spline"))));
  EXPECT_EQ(param->getCurve(), nullptr) << "an unknown name removes the curve";
  EXPECT_TRUE(call(*param, result, new Message("setCurve", stringOf("zoom"))));
  EXPECT_NE(param->getCurve(), nullptr);
  EXPECT_TRUE(call(*param, result, new Message("setCurve", stringOf(""))));
  EXPECT_EQ(param->getCurve(), nullptr);
}

TEST(ParameterScript, FormatterFromAnObjectOrNothing) {
  auto* wrapped = new FakeFormatter(0, "#");
  // The box makes the formatter an object, which is the form in which a Variant can carry it to
  // the script call.
  auto* boxed = new Boxed::Formatter(wrapped);
  SharedPtr<IntParam> param = SharedPtr<IntParam>::adopt(new IntParam("level", 10));
  Variant result;
  Variant object;
  object.setObject(boxed->asUnknown());
  EXPECT_TRUE(call(*param, result, new Message("setFormatter", object)));
  ASSERT_NE(param->getFormatter(), nullptr);
  String text;
  param->toString(text);
  // The "#" prefix comes from the wrapped formatter, so the text shows that the box passes the
  // call on to it.
  EXPECT_EQ(textOf(text), "#0");

  // An integer carries no object, so the call succeeds and removes the formatter.
  EXPECT_TRUE(call(*param, result, new Message("setFormatter", intOf(3))));
  EXPECT_EQ(param->getFormatter(), nullptr);
  object.clear();
  // A count of 1 is reached only after both the parameter and the Variant have let go, so the
  // check has to follow the clear.
  EXPECT_EQ(boxed->getRetainCount(), 1u);
  boxed->release();
  wrapped->release();
}

// A list parameter in miniature: only selectNearest does anything.
class NearestList : public IntParam, public IListParameter {
 public:
  NearestList() : IntParam("list", 10) {}
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IListParameter::iid) {
      // The reference goes to the IntParam count, so the parameter and its list interface share
      // one lifetime.
      retain();
      *obj = static_cast<IListParameter*>(this);
      return kResultOk;
    }
    return IntParam::queryInterface(interfaceId, obj);
  }
  uint32_t retain() override { return IntParam::retain(); }
  uint32_t release() override { return IntParam::release(); }

  void appendString(const String&, int) override {}
  void appendTitledValue(const Variant&, const String&, int) override {}
  void appendValue(const Variant&, int) override {}
  int indexOf(const Variant&) const override { return -1; }
  Variant getValueAt(int) const override { return Variant(); }
  bool setValueAt(int, const Variant&) override { return false; }
  Variant getSelectedValue() const override { return Variant(); }
  bool selectValue(const Variant&, bool) override { return false; }
  void removeAt(int) override {}
  void removeAll() override {}
  bool isEmpty() const override { return true; }
  int findNearest(const Variant&) const override { return -1; }
  bool selectNearest(const Variant& wanted, bool update) override {
    // Only the request is recorded and the value stays untouched, which lets the test tell this
    // route from an ordinary setValue. The float field is read directly, so the test passes
    // doubles.
    nearestAsked = wanted.floatValue;
    nearestUpdate = update;
    return false;
  }

  // -1.0 marks that selectNearest has not been called, as the test asks only for positive values.
  double nearestAsked = -1.0;
  bool nearestUpdate = false;
};

TEST(ParameterScript, ListValuesGoThroughSelectNearestWhenStoredAsListValues) {
  SharedPtr<NearestList> list = SharedPtr<NearestList>::adopt(new NearestList);
  Variant result;
  EXPECT_TRUE(call(*list, result, new Message("setValue", doubleOf(2.5), intOf(1))));
  // 2.5 is treated as an index and truncated to 2, even though the object offers the list
  // interface.
  EXPECT_EQ(list->getValue().intValue, 2) << "without the state the index is set";
  EXPECT_EQ(list->nearestAsked, -1.0);

  list->setState(IParameter::storeListValue, true);
  EXPECT_TRUE(call(*list, result, new Message("setValue", doubleOf(7.5), intOf(1))));
  // With the state set, 7.5 arrives without truncation. The stored value stays at 2 because this
  // selectNearest changes nothing.
  EXPECT_EQ(list->nearestAsked, 7.5);
  EXPECT_TRUE(list->nearestUpdate);
  EXPECT_EQ(list->getValue().intValue, 2);
  // The list interface queried during the call has been released again.
  EXPECT_EQ(list->getRetainCount(), 1u);
}

}  // namespace
}  // namespace QEL
