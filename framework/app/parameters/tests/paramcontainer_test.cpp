// ParamContainer: creating parameters by class, finding them by name,
// "@list[index]" and tag, removing them, storing and loading the storable
// ones, and the script methods that build parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "app/parameters/aliasparam.h"
#include "app/parameters/commandparam.h"
#include "app/parameters/floatparam.h"
#include "app/parameters/listparameter.h"
#include "app/parameters/paramcontainer.h"
#include "foundation/storage/attributes.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/storage.h"
#include "app/tests/paramtesting.h"

namespace QEL {
namespace {

using namespace ParamTesting;
using ParameterValues::isSameValue;

// Builds a script call the way the container receives it: a method id followed by the arguments in
// order. The returned pointer takes over the new message's first reference, so a test only has to
// keep it alive until `invokeMethod` returns.
template <class... Arguments>
SharedPtr<Message> makeCall(const char* id, const Arguments&... arguments) {
  return SharedPtr<Message>::adopt(new Message(MutableCString(id), arguments...));
}

// Returns a raw pointer that still carries the creation reference. Tests that pass it to
// `addToNestedList` leave that reference with the container, while the script `add` test has to
// release it itself.
IParameter* makeIntParameter(const char* name) { return (new IntParam(name, 10))->asParameter(); }

// Maps null to "<null>", which differs from the empty name of a parameter created by class. A
// lookup that finds nothing can therefore be compared as text instead of crashing the test.
std::string nameOf(const IParameter* p) { return p != nullptr ? p->getName().str() : "<null>"; }

class ParamContainerTest : public ::testing::Test {
 protected:
  // gtest calls this before it destroys the fixture, so the controller still exists while signals
  // are flushed, even when a test has already dropped the container.
  void TearDown() override { flushSignals(); }

  // Must stay declared before `container`, which is given its address. Members are destroyed in
  // reverse order, so the container goes first and never outlives its controller.
  FakeController controller;
  SharedPtr<ParamContainer> container = SharedPtr<ParamContainer>::adopt(new ParamContainer(&controller));
};

// The tags 1 to 6 follow the order of adding, which lets the loop further down expect tag `i + 1`
// at index `i`.
TEST_F(ParamContainerTest, AddsNamedConnectedParametersOfEachKind) {
  IParameter* toggle = container->addParam("power", 1);
  IParameter* level = container->addInteger(-5, 5, "level", 2);
  IParameter* gain = container->addFloat(0.5, 2.5, "gain", 3);
  IParameter* text = container->addString("title", 4);
  IParameter* command = container->addCommand("File", "Open", "open", 5);
  IAliasParameter* alias = container->addAlias("shown", 6);
  ASSERT_NE(toggle, nullptr);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(gain, nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(command, nullptr);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(container->countParameters(), 6);

  EXPECT_EQ(toggle->getType(), IParameter::kToggle);
  EXPECT_EQ(level->getType(), IParameter::kInteger);
  EXPECT_TRUE(isSameValue(level->getMin(), intOf(-5)));
  EXPECT_TRUE(isSameValue(level->getMax(), intOf(5)));
  EXPECT_EQ(gain->getType(), IParameter::kFloat);
  EXPECT_TRUE(isSameValue(gain->getMin(), doubleOf(0.5)));
  EXPECT_TRUE(isSameValue(gain->getMax(), doubleOf(2.5)));
  EXPECT_EQ(text->getType(), IParameter::kString);
  EXPECT_EQ(command->getType(), IParameter::kCommand);
  auto* commandParam = castObject<CommandParam>(command);
  ASSERT_NE(commandParam, nullptr);
  EXPECT_EQ(std::string(commandParam->getCategory().str()), "File");
  EXPECT_EQ(std::string(commandParam->getCommandName().str()), "Open");
  // An alias answers with the range of its original: once it points at `level`, the parameter
  // found under tag 6 reports a maximum of 5.
  alias->setOriginal(level);
  EXPECT_TRUE(isSameValue(container->findParameterByTag(6)->getMax(), intOf(5)));

  for (int i = 0; i < container->countParameters(); ++i) {
    IParameter* p = container->getParameterAt(i);
    EXPECT_EQ(p->getController(), &controller) << nameOf(p);
    EXPECT_EQ(p->getTag(), i + 1) << nameOf(p);
  }
  EXPECT_EQ(nameOf(container->findParameter("gain")), "gain");
  // Six parameters fill indexes 0 to 5, so 6 is the first one past the end. Both it and a negative
  // index give null.
  EXPECT_EQ(container->getParameterAt(6), nullptr);
  EXPECT_EQ(container->getParameterAt(-1), nullptr);
}

// An unknown class id gives null and leaves the list empty. A parameter made by `createParameter`
// belongs to the caller, hence the release at the end, unlike those returned by the `add` methods.
TEST_F(ParamContainerTest, CreatesByClassAndRefusesUnknownClasses) {
  const UID unknown = makeUID(0x12345678, 0x1234, 0x1234, 0x1234, 0x123456789ABC);
  EXPECT_EQ(container->createParameter(unknown), nullptr);
  EXPECT_EQ(container->countParameters(), 0);
  IParameter* alias = container->createParameter(AliasParam::classUID);
  ASSERT_NE(alias, nullptr);
  EXPECT_NE(castObject<AliasParam>(alias), nullptr);
  alias->release();
}

TEST_F(ParamContainerTest, FactoryMakesEachFrameworkParameterClass) {
  struct Case {
    const char* className;
    UID classId;
    int type;
  };
  // Ties each class id to the parameter type it must produce. Three different classes report
  // `kList`, so the type alone does not identify a class. The class name serves only to label a
  // failure.
  const Case cases[] = {
      {"StringParam", makeUID(0xAF7656DC, 0xDD3E, 0x47B7, 0xA763, 0x746E1BC2C7B3), IParameter::kString},
      {"ListParam", makeUID(0x6E4557D2, 0x8482, 0x469E, 0xB5B0, 0xE6C902B1D353), IParameter::kList},
      {"MenuParam", makeUID(0x5B640B62, 0x3BD9, 0x48F3, 0x8DCA, 0xAFC3CE91EA04), IParameter::kList},
      {"PaletteParam", makeUID(0x77B397AC, 0xFCF6, 0x441F, 0x8D53, 0xFA4A364E3122), IParameter::kList},
      {"CommandParam", makeUID(0xE046BDE8, 0xD9CD, 0x4A16, 0x946A, 0xF0E52ECDC6B3), IParameter::kCommand},
      {"ScrollParam", makeUID(0x9BA1808B, 0xF2B8, 0x4CB4, 0x8502, 0x2FD3DAB41B14), IParameter::kScroll},
      {"ColorParam", makeUID(0x8167AE15, 0x0651, 0x489A, 0x8984, 0xCB242A1EA98D), IParameter::kColor},
      {"ImageProvider", makeUID(0xA0B92148, 0xA412, 0x4449, 0x9C80, 0x3E6E63A34694), IParameter::kImage},
      {"TextModelProvider", makeUID(0x19E52C6D, 0xF51F, 0x46D3, 0xA558, 0xD7A5FE61C960), IParameter::kTextModel},
  };
  for (const Case& c : cases) {
    IParameter* p = container->createParameter(c.classId);
    ASSERT_NE(p, nullptr) << c.className;
    EXPECT_EQ(p->getType(), c.type) << c.className;
    EXPECT_EQ(nameOf(p), "") << c.className;
    p->release();
  }
  EXPECT_EQ(container->addList("choices", 1)->getType(), IParameter::kList);
  EXPECT_EQ(container->addMenu("menu", 2)->getType(), IParameter::kList);
  EXPECT_EQ(container->addColor("tint", 3)->getType(), IParameter::kColor);
  IUnknown* image = container->addImage("icon", 4);
  ASSERT_NE(image, nullptr);
  void* expected = nullptr;
  // `addImage` returns an interface rather than an `IParameter`, so the parameter is found again
  // by tag and asked for the same interface. Equal pointers show that both come from the same
  // object.
  ASSERT_EQ(container->findParameterByTag(4)->queryInterface(ParamContainer::kImageInterfaceUID, &expected), kResultOk);
  EXPECT_EQ(image, expected);
  image->release();
}

TEST_F(ParamContainerTest, FindsByNameAndNestedListIndex) {
  // The "@" is part of this parameter's own name. It coexists with the nested list "rows" filled
  // below, so the queries can show that "@rows" and "@rows[0]" lead to different places.
  container->addParam("@rows", 1);
  for (const char* name : {"row0", "row1", "row2"}) {
    ASSERT_TRUE(container->addToNestedList("rows", makeIntParameter(name), 0));
  }
  struct Case {
    const char* query;
    const char* expected;
  };
  // Indexes count from 0, so "[2]" is the third row, while 3 and -1 miss. Text that is not a
  // number, as in "[x]", selects the first row. List names are case-sensitive, and a nested
  // parameter is not found by its bare name: "row1" gives nothing.
  const Case cases[] = {
      {"@rows[2]", "row2"},  {"@rows[0]", "row0"},   {"@rows[3]", "<null>"}, {"@rows[-1]", "<null>"},
      {"@rows[x]", "row0"},  {"@cols[0]", "<null>"}, {"@rows", "@rows"},     {"row1", "<null>"},
      {"@ROWS[1]", "<null>"}, {"", "<null>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nameOf(container->findParameter(c.query)), c.expected) << c.query;
  }
}

// Tags need not be unique. With two parameters under tag 7 the one added first is returned, and
// tag 9, held only inside a nested list, is still found.
TEST_F(ParamContainerTest, FindsByTagFirstMatchThenNestedLists) {
  IParameter* first = container->addParam("first", 7);
  container->addParam("second", 7);
  IParameter* nested = makeIntParameter("nested");
  ASSERT_TRUE(container->addToNestedList("rows", nested, 9));
  EXPECT_EQ(container->findParameterByTag(7), first);
  EXPECT_EQ(container->findParameterByTag(9), nested);
  EXPECT_EQ(container->findParameterByTag(8), nullptr);
}

TEST_F(ParamContainerTest, RemoveHandsOverTheReference) {
  IParameter* kept = container->addParam("kept", 1);
  IParameter* taken = container->addParam("taken", 2);
  IParameter* nested = makeIntParameter("nested");
  ASSERT_TRUE(container->addToNestedList("rows", nested, 3));

  auto stranger = SharedPtr<Parameter>::adopt(new Parameter("stranger"));
  // Removing a parameter the container does not hold, or null, is refused without side effects.
  // The count stays 2 because nested parameters are not included in it.
  EXPECT_FALSE(container->remove(stranger->asParameter()));
  EXPECT_FALSE(container->remove(nullptr));
  EXPECT_EQ(container->countParameters(), 2);

  ASSERT_TRUE(container->remove(taken));
  EXPECT_EQ(container->countParameters(), 1);
  EXPECT_EQ(container->getParameterAt(0), kept);
  EXPECT_EQ(container->findParameter("taken"), nullptr);
  // `remove` also reaches into nested lists, and the emptied slot no longer answers to "@rows[0]".
  ASSERT_TRUE(container->remove(nested));
  EXPECT_EQ(container->findParameter("@rows[0]"), nullptr);

  // The caller now owns the references: they stay alive after the container goes.
  container = SharedPtr<ParamContainer>();
  EXPECT_EQ(nameOf(taken), "taken");
  EXPECT_EQ(nameOf(nested), "nested");
  taken->release();
  nested->release();
}

// Only one attribute is expected from three parameters: `hidden` is not marked storable, and
// `nested` is marked but sits in a nested list, which is not saved.
TEST_F(ParamContainerTest, SavesStorableParametersUnderValidNamesAndLoadsThem) {
  IParameter* volume = container->addInteger(0, 100, "main volume!", 1);
  IParameter* hidden = container->addInteger(0, 100, "hidden", 2);
  IParameter* nested = makeIntParameter("nested");
  nested->setState(IParameter::storable, true);
  ASSERT_TRUE(container->addToNestedList("rows", nested, 3));
  volume->setState(IParameter::storable, true);
  volume->setValue(intOf(42), false);
  hidden->setValue(intOf(17), false);

  auto attributes = SharedPtr<Attributes>::adopt(new Attributes);
  Storage storage(*attributes);
  ASSERT_TRUE(container->save(storage));
  EXPECT_EQ(attributes->countAttributes(), 1);
  Variant stored;
  // The space and the exclamation mark of "main volume!" each become an underscore in the stored
  // name. The parameter itself keeps its name, and loading still finds the value.
  ASSERT_TRUE(attributes->getAttribute(stored, "main_volume_"));
  EXPECT_TRUE(isSameValue(stored, intOf(42)));

  volume->setValue(intOf(0), false);
  hidden->setValue(intOf(0), false);
  // Cleared right before loading, so that the single change counted below comes from restoring
  // `volume`. `hidden` has no stored value and keeps its 0.
  controller.seenPositions.clear();
  ASSERT_TRUE(container->load(storage));
  EXPECT_TRUE(isSameValue(volume->getValue(), intOf(42)));
  EXPECT_TRUE(isSameValue(hidden->getValue(), intOf(0)));
  EXPECT_EQ(controller.changedCalls(), 1);  // restored with notification

  // A storage without attributes is not an error: saving and loading both report success.
  Storage empty;
  EXPECT_TRUE(container->save(empty));
  EXPECT_TRUE(container->load(empty));
}

// Lists that store their selected value come back on the same item: the
// exact one for texts, the nearest for numbers that are not in the list.
TEST_F(ParamContainerTest, ListsStoredByValueRestoreTheirItem) {
  // Creates a list parameter with both states set, since it must be storable at all and must store
  // its item's value rather than its position. Both lists share tag 0, so the tests work with the
  // returned pointers and never look them up by tag.
  auto listOf = [this](const char* name) {
    IParameter* parameter = container->addList(name, 0);
    parameter->setState(IParameter::storable, true);
    parameter->setState(IParameter::storeListValue, true);
    IListParameter* list = nullptr;
    EXPECT_EQ(queryInterfaceOf(parameter, &list), kResultOk);
    list->release();  // the container keeps the parameter
    return std::make_pair(parameter, list);
  };
  auto [texts, textList] = listOf("texts");
  for (const char* item : {"low", "mid", "high"}) {
    textList->appendString(String(item), -1);
  }
  auto [numbers, numberList] = listOf("numbers");
  for (int item : {10, 20, 40}) {
    numberList->appendValue(intOf(item), -1);
  }
  // A list parameter's own value is the index of the selected item: 2 selects "high" and 1 selects
  // 20.
  texts->setValue(intOf(2), false);
  numbers->setValue(intOf(1), false);

  auto attributes = SharedPtr<Attributes>::adopt(new Attributes);
  Storage storage(*attributes);
  ASSERT_TRUE(container->save(storage));
  // Moves both selections away from the saved ones, so the checks after loading cannot pass on
  // leftover values.
  texts->setValue(intOf(1), false);
  numbers->setValue(intOf(0), false);
  ASSERT_TRUE(container->load(storage));
  EXPECT_EQ(texts->getValue().intValue, 2) << "\"high\" is the third item";
  EXPECT_EQ(numbers->getValue().intValue, 1);

  // A stored number between items takes the nearest; a stored text that no
  // item holds changes nothing.
  attributes->setAttribute("numbers", intOf(33), 0);
  attributes->setString("texts", "gone");
  ASSERT_TRUE(container->load(storage));
  // 33 is 7 away from 40 but 13 away from 20, so index 2 is selected. The text list stays at 2,
  // where the previous load had put it.
  EXPECT_EQ(numbers->getValue().intValue, 2);
  EXPECT_EQ(texts->getValue().intValue, 2);
}

TEST_F(ParamContainerTest, ScriptAddsNumberTagsFrom101AndMarkThem) {
  Variant result;
  // Script numbers arrive as doubles and are cut to whole numbers: 0.9 becomes 0 and 10.7 becomes
  // 10, where rounding would give 1 and 11.
  auto first = makeCall("addInteger", doubleOf(0.9), doubleOf(10.7), stringOf("a"), Variant());
  ASSERT_TRUE(container->invokeMethod(result, *first));
  auto* a = castObject<IntParam>(result.object);
  ASSERT_NE(a, nullptr);
  // The result only borrows the parameter, which the container holds. It must not be used once the
  // parameter has been removed and released.
  EXPECT_FALSE(result.isOwning());
  // A script-made parameter gets 101 plus the number of parameters already listed; here the list
  // was empty.
  EXPECT_EQ(a->getTag(), 101);
  EXPECT_TRUE(isSameValue(a->getMin(), intOf(0)));
  EXPECT_TRUE(isSameValue(a->getMax(), intOf(10)));
  EXPECT_TRUE(a->getState(IParameter::storable));
  EXPECT_TRUE(a->getState(IParameter::scriptCreated));

  auto image = makeCall("addImage", stringOf("icon"));
  ASSERT_TRUE(container->invokeMethod(result, *image));
  IParameter* icon = container->findParameter("icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->getType(), IParameter::kImage);
  // Images made by script are marked as script-created but not as storable, so the save below
  // writes "a" and skips "icon".
  EXPECT_FALSE(icon->getState(IParameter::storable));
  EXPECT_TRUE(icon->getState(IParameter::scriptCreated));
  auto attributes = SharedPtr<Attributes>::adopt(new Attributes);
  Storage storage(*attributes);
  container->save(storage);
  EXPECT_TRUE(attributes->contains("a"));
  EXPECT_FALSE(attributes->contains("icon"));
  // Taking the icon out brings the count back to one, which is why the next parameter gets tag 102
  // and not 103. Removal hands over the reference, so it has to be released here.
  ASSERT_TRUE(container->remove(icon));
  icon->release();

  auto second = makeCall("addParam", stringOf("b"));
  ASSERT_TRUE(container->invokeMethod(result, *second));
  EXPECT_EQ(container->findParameter("b")->getTag(), 102);

  auto removeA = makeCall("remove", stringOf("a"), Variant());
  // Emptied first so that the 1 checked below must come from this call.
  result.clear();
  ASSERT_TRUE(container->invokeMethod(result, *removeA));
  EXPECT_TRUE(isSameValue(result, intOf(1)));
  auto removeMissing = makeCall("remove", stringOf("missing"));
  // The preset 5 shows that removing an unknown name counts as a handled call but leaves the
  // result untouched.
  result.setInt(5);
  ASSERT_TRUE(container->invokeMethod(result, *removeMissing));
  EXPECT_TRUE(isSameValue(result, intOf(5)));

  auto third = makeCall("addFloat", intOf(1), doubleOf(2.5), stringOf("c"), Variant());
  ASSERT_TRUE(container->invokeMethod(result, *third));
  // Looked up by name because "b" already has tag 102. Tags derived from the count repeat after a
  // removal, and a search by tag would return "b".
  IParameter* c = container->findParameter("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getTag(), 102);  // one listed parameter, so 1 + 101
  EXPECT_TRUE(isSameValue(c->getMin(), doubleOf(1.0)));
  EXPECT_TRUE(isSameValue(c->getMax(), doubleOf(2.5)));
}

TEST_F(ParamContainerTest, ScriptAddTakesAParameterWithTagZero) {
  Variant result;
  Variant object;
  object.setObject(makeIntParameter("given"), false);  // the call owns nothing
  auto add = makeCall("add", object);
  ASSERT_TRUE(container->invokeMethod(result, *add));
  IParameter* given = container->findParameter("given");
  ASSERT_NE(given, nullptr);
  // A ready-made parameter passed in by script gets tag 0, not one from the numbering that starts
  // at 101.
  EXPECT_EQ(given->getTag(), 0);
  given->release();  // the reference made above; the container holds its own

  // An argument that is no parameter makes the call fail and leaves no object in the result.
  // Starting with "add" is not enough either: an unknown kind is refused just like an unknown
  // method, and the count stays at 1.
  auto notAParameter = makeCall("add", stringOf("given"));
  EXPECT_FALSE(container->invokeMethod(result, *notAParameter));
  EXPECT_EQ(result.object, nullptr);
  auto unknownAdd = makeCall("addSomething", stringOf("x"));
  EXPECT_FALSE(container->invokeMethod(result, *unknownAdd));
  auto unknown = makeCall("frobnicate");
  EXPECT_FALSE(container->invokeMethod(result, *unknown));
  EXPECT_EQ(container->countParameters(), 1);
}

TEST_F(ParamContainerTest, ScriptLookupHoldsAReference) {
  container->addParam("power", 1);
  Variant result;
  auto lookup = makeCall("lookup", stringOf("power"));
  ASSERT_TRUE(container->invokeMethod(result, *lookup));
  ASSERT_NE(result.object, nullptr);
  // Unlike the result of a script `add` method, this one owns a reference, which is what lets it
  // outlive the container dropped on the next line.
  EXPECT_TRUE(result.isOwning());
  container = SharedPtr<ParamContainer>();
  // The result keeps the parameter alive after its container is gone.
  IParameter* kept = nullptr;
  ASSERT_EQ(queryInterfaceOf(result.object, &kept), kResultOk);
  EXPECT_EQ(nameOf(kept), "power");
  kept->release();
  result.clear();

  // This container has no controller, and the lookup still works. A name that is not found is a
  // handled call with a null object, not a failure.
  auto fresh = SharedPtr<ParamContainer>::adopt(new ParamContainer);
  auto missing = makeCall("findParameter", stringOf("none"));
  ASSERT_TRUE(fresh->invokeMethod(result, *missing));
  EXPECT_EQ(result.object, nullptr);
}

TEST_F(ParamContainerTest, CloneHoldsItsOwnParameters) {
  IParameter* level = container->addInteger(0, 10, "level", 4);
  level->setValue(intOf(3), false);
  // The clone arrives with its own reference, which the pointer adopts. Its parameter is a
  // separate object that carries over the tag, name and value.
  SharedPtr<ParamContainer> copy = SharedPtr<ParamContainer>::adopt(static_cast<ParamContainer*>(container->clone()));
  ASSERT_EQ(copy->countParameters(), 1);
  IParameter* copied = copy->findParameterByTag(4);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, level);
  EXPECT_TRUE(isSameValue(copied->getValue(), intOf(3)));
  // Dropping the source shows that the copy does not depend on the original's parameters.
  container = SharedPtr<ParamContainer>();
  EXPECT_EQ(nameOf(copy->findParameter("level")), "level");
}

TEST_F(ParamContainerTest, StandsAloneAsARegisteredClass) {
  // The class can be created from its registered name alone, without a controller, and then starts
  // out empty.
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass("ParamContainer");
  ASSERT_NE(record, nullptr);
  Object* object = record->createObject();
  ASSERT_NE(object, nullptr);
  // The query adds a reference of its own, so the interface and the object are released
  // separately.
  IController* asController = nullptr;
  ASSERT_EQ(queryInterfaceOf(object->asUnknown(), &asController), kResultOk);
  EXPECT_EQ(asController->countParameters(), 0);
  EXPECT_EQ(asController->getObject("anything", UID{}), nullptr);
  asController->release();
  Variant value;
  EXPECT_FALSE(object->getProperty(value, "count"));
  object->release();
}

}  // namespace
}  // namespace QEL
