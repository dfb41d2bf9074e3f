// Components: start-up with rollback, shut-down order, the command walk,
// script properties and methods, and named objects.
#include <gtest/gtest.h>

#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "app/tests/componenttesting.h"
#include "foundation/messaging/message.h"
#include "testsupport/held.h"

namespace QEL {
namespace {

using ComponentTesting::CountedObject;
using ComponentTesting::Log;
using ComponentTesting::RecordingComponent;
using ComponentTesting::textOf;
using TestSupport::Held;

// A parent "top" with children a, b and c, all recording into one log.
struct Tree {
  // The order of the members matters, because they are initialized as declared: top records into
  // log, and the initializers of a, b and c call add, which uses both.
  Log log;
  Held<RecordingComponent> top{new RecordingComponent("top", log)};
  RecordingComponent* a = add("a");
  RecordingComponent* b = add("b");
  RecordingComponent* c = add("c");

  // The tree keeps the child that is made here; a, b and c are plain pointers that must not be
  // released and are good only while top lives.
  RecordingComponent* add(const char* name) {
    auto* child = new RecordingComponent(name, log);
    top->addChild(child);
    return child;
  }
};

// With b answering 7, top has started itself and a, and c is never reached. Only a is terminated:
// neither b, which failed, nor top records a stop. The code 7 comes back unchanged, and the
// context's count is at 1 again because the components tried have all let go of it.
TEST(ComponentLifecycle, AFailingMiddleChildRollsBackOnlyTheChildrenBeforeIt) {
  Tree tree;
  tree.b->initResult = 7;
  Held<CountedObject> context(new CountedObject);

  EXPECT_EQ(tree.top->initialize(context.get()), 7);

  EXPECT_EQ(tree.log, (Log{"init top", "init a", "init b", "term a"}));
  EXPECT_EQ(tree.top->getContext(), nullptr);
  EXPECT_EQ(tree.a->getContext(), nullptr);
  EXPECT_EQ(context->references(), 1);
}

TEST(ComponentLifecycle, StartsInOrderStopsInReverseAndLetsGoOfTheContext) {
  Tree tree;
  Held<CountedObject> context(new CountedObject);

  ASSERT_EQ(tree.top->initialize(context.get()), kResultOk);
  EXPECT_EQ(tree.c->getContext(), context.get());
  // The Held has one reference, and top, a, b and c take one each: 1 + 4 = 5.
  EXPECT_EQ(context->references(), 5);
  // Dropping the start-up entries leaves just the stop order to compare below.
  tree.log.clear();

  EXPECT_EQ(tree.top->terminate(), kResultOk);
  // The parent records its own stop first, then its children follow from last to first.
  EXPECT_EQ(tree.log, (Log{"term top", "term c", "term b", "term a"}));
  EXPECT_EQ(context->references(), 1);
}

// This is the leaf case: initialize gives the context to a component even when there are no
// children to pass it on to, and with no child to refuse, canTerminate is true.
TEST(ComponentLifecycle, AComponentWithoutChildrenKeepsItsContext) {
  Held<Component> lone(new Component(String("lone")));
  Held<CountedObject> context(new CountedObject);
  EXPECT_EQ(lone->initialize(context.get()), kResultOk);
  EXPECT_EQ(lone->getContext(), context.get());
  EXPECT_TRUE(lone->canTerminate());
}

TEST(ComponentLifecycle, CanTerminateStopsAtTheFirstChildThatRefuses) {
  Tree tree;
  tree.b->mayTerminate = false;
  EXPECT_FALSE(tree.top->canTerminate());
  // c is missing from the log because b's refusal settles the answer; a child after the refusing
  // one is not asked.
  EXPECT_EQ(tree.log, (Log{"can top", "can a", "can b"}));
}

// Taking a category and handling a command are separate steps. For "File", a is passed over
// because of its category, b is tried but declines, and the walk goes on to c, which handles it. A
// category that no child takes, such as "View", ends in false.
TEST(ComponentCommands, TheFirstChildThatTakesTheCategoryAndHandlesItWins) {
  Tree tree;
  tree.a->category = "Edit";
  tree.b->category = "File";
  tree.b->handles = false;
  tree.c->category = "File";

  CommandMsg msg;
  msg.category = "File";
  msg.name = "Open";
  EXPECT_TRUE(tree.top->interpretCommand(msg));
  EXPECT_EQ(tree.log, (Log{"b runs Open", "c runs Open"}));

  msg.category = "View";
  EXPECT_FALSE(tree.top->interpretCommand(msg));

  // A plain component takes no category and has no children to ask, so both calls answer false.
  Held<Component> lone(new Component);
  EXPECT_FALSE(lone->checkCommandCategory(msg));
  EXPECT_FALSE(lone->interpretCommand(msg));
}

TEST(ComponentScript, InterpretCommandBuildsACheckOnlyRequestFromItsArguments) {
  Tree tree;
  tree.a->category = "File";
  Variant category, name, checkOnly, result;
  category.setString(String("File"));
  name.setString(String("Save"));
  checkOnly.setInt(1);

  // The third argument is the check-only flag. Set to 1, it makes a record "checks Save"; the
  // second message leaves it out, and the same command is run. The handled result comes back as
  // the integer 1.
  Held<Message> call(new Message("interpretCommand", category, name, checkOnly, Variant()));
  ASSERT_TRUE(tree.top->invokeMethod(result, *call->asMessage()));
  EXPECT_EQ(result.intValue, 1);
  Held<Message> run(new Message("interpretCommand", category, name));
  ASSERT_TRUE(tree.top->invokeMethod(result, *run->asMessage()));
  EXPECT_EQ(tree.log, (Log{"a checks Save", "a runs Save"}));

  // False from invokeMethod means that the method name is unknown, which differs from a known
  // method whose result is 0.
  Held<Message> unknown(new Message("noSuchMethod"));
  EXPECT_FALSE(tree.top->invokeMethod(result, *unknown->asMessage()));
}

TEST(ComponentScript, FindAndFindParameterAnswerObjects) {
  Tree tree;
  tree.b->addChild(new Component(String("deep")));
  tree.top->getParameters().addInteger(0, 10, "volume", 1);
  Variant path, result;
  path.setString(String("b/deep"));

  Held<Message> find(new Message("find", path));
  ASSERT_TRUE(tree.top->invokeMethod(result, *find->asMessage()));
  // A component has several base classes, and pointers to them can differ, so the cast names the
  // base through which the answer is compared.
  EXPECT_EQ(result.object, static_cast<IObjectNode*>(tree.b->getChildComponent(0)));

  path.setString(String("volume"));
  Held<Message> findParameter(new Message("findParameter", path));
  ASSERT_TRUE(tree.top->invokeMethod(result, *findParameter->asMessage()));
  EXPECT_EQ(result.object, tree.top->findParameter("volume"));
}

// Turns a property's answer into text so that one table can cover integers, strings and objects.
// "<unanswered>" means getProperty returned false, while "<null>" means it answered with a null
// object; the two must stay apart, as "names" and "children[7]" show.
std::string propertyText(const Component& component, const char* name) {
  Variant value;
  if (!component.getProperty(value, MutableCString(name))) {
    return "<unanswered>";
  }
  switch (value.valueType()) {
    case VariantRecord::kInt:
      return std::to_string(value.intValue);
    case VariantRecord::kString:
      return textOf(String(value.string));
    case VariantRecord::kObject: {
      if (value.object == nullptr) {
        return "<null>";
      }
      // Nodes are shown by name, so a row can say which component was found; an object that is no
      // node gets a fixed text.
      auto* node = castObject<ObjectNode>(value.object);
      return node != nullptr ? "node " + textOf(node->getName()) : "<object>";
    }
    default:
      return "<other>";
  }
}

TEST(ComponentScript, PropertiesByNameAndBracketedKey) {
  Tree tree;
  tree.b->setTitle(String("Bee"));
  tree.b->addChild(new Component(String("deep")));
  // This child sits at index 0 but is named "1". Since c has no child at index 1, children[1] can
  // find it only by its name.
  tree.c->addChild(new Component(String("1")));
  IParameter* volume = tree.c->getParameters().addInteger(0, 10, "volume", 1);
  // The value 4 differs from both the minimum 0 and the maximum 10, so the paramValue row can't
  // pass by reading a limit instead.
  volume->setValue(Variant().setInt(4), false);
  tree.c->getParameters().addInteger(0, 10, "locked", 2)->setState(IParameter::readOnly, true);
  Held<CountedObject> named(new CountedObject);
  tree.c->addNamedValue("helper", named.get());

  struct Case {
    const Component* component;
    const char* property;
    const char* expected;
  };
  const Case cases[] = {
      {tree.a, "name", "a"},
      {tree.a, "title", "a"},  // no title: the name
      {tree.b, "title", "Bee"},
      {tree.a, "parent", "node top"},
      {tree.top.get(), "parent", "<null>"},
      {tree.a, "self", "node a"},
      {tree.top.get(), "children[2]", "node c"},  // no child named 2: the index
      {tree.c, "children[1]", "node 1"},          // a child named 1 goes first
      {tree.top.get(), "children[b]", "node b"},
      {tree.top.get(), "children[b/deep]", "node deep"},
      {tree.a, "children[..]", "node top"},
      {tree.top.get(), "children[]", "<null>"},
      {tree.top.get(), "children[7]", "<null>"},
      {tree.top.get(), "hasChild[1]", "1"},
      {tree.top.get(), "hasChild[x]", "0"},
      {tree.top.get(), "numChildren", "3"},
      {tree.top.get(), "numChildrenOfAnyKind", "3"},
      {tree.top.get(), "names", "<unanswered>"},
      {tree.top.get(), "Name", "<unanswered>"},
      {tree.c, "hasParam[volume]", "1"},
      {tree.c, "hasParam[bass]", "0"},
      {tree.c, "paramValue[volume]", "4"},
      {tree.c, "paramValue[bass]", "0"},
      {tree.c, "paramMax[volume]", "10"},
      {tree.c, "paramEnabled[volume]", "1"},
      {tree.c, "paramEditable[volume]", "1"},
      {tree.c, "paramEditable[locked]", "0"},
      {tree.c, "hasObject[helper]", "1"},
      {tree.c, "hasObject[other]", "0"},
      {tree.c, "hasProperty[numChildren]", "1"},
      {tree.c, "hasProperty[colour]", "0"},
  };
  // The property is added to the message because a failure inside the loop would otherwise not
  // tell which row it came from.
  for (const Case& c : cases) {
    EXPECT_EQ(propertyText(*c.component, c.property), c.expected) << c.property;
  }
}

// The title can be read as a property, as the table above shows, but it can't be written this way:
// setProperty answers false for it too.
TEST(ComponentScript, SetPropertyIsNeverAnswered) {
  Held<Component> component(new Component(String("x")));
  EXPECT_FALSE(component->setProperty("title", Variant()));
}

TEST(ComponentNamedObjects, TheFirstEntryOfANameWinsAndNoReferenceIsTaken) {
  Held<CountedObject> first(new CountedObject);
  Held<CountedObject> second(new CountedObject);
  {
    // The inner scope destroys the component before the last two counts are read. They are 1
    // inside and after it, so the component neither retains the objects it names nor releases
    // them; whoever adds one must keep it alive.
    Held<Component> component(new Component(String("owner")));
    component->addNamedValue("tool", first.get());
    component->addNamedValue("tool", second.get());
    EXPECT_EQ(component->getObject("tool", UID{}), first.get());
    // A longer name that merely begins with a stored one must not match.
    EXPECT_EQ(component->getObject("tools", UID{}), nullptr);
    EXPECT_EQ(first->references(), 1);
  }
  EXPECT_EQ(first->references(), 1);
  EXPECT_EQ(second->references(), 1);
}

TEST(ComponentParameters, LookupsOutOfRangeAnswerNullAndChangesReachTheComponent) {
  Held<Component> component(new Component(String("owner")));
  // The last argument, 3, is the tag, not the position: the parameter is found at index 0 and by
  // tag 3. With a single parameter, -1 and 1 are the nearest indices outside the range.
  IParameter* gain = component->getParameters().addInteger(0, 5, "gain", 3);
  EXPECT_EQ(component->getParameterAt(-1), nullptr);
  EXPECT_EQ(component->getParameterAt(1), nullptr);
  EXPECT_EQ(component->getParameterAt(0), gain);
  EXPECT_EQ(component->findParameterByTag(3), gain);
  // The component itself is the parameter's controller, and this is how a change reaches it.
  EXPECT_EQ(gain->getController(), static_cast<IParamObserver*>(component.get()));
}

TEST(ComponentCopy, TheCopyKeepsItsOwnContextAndParameters) {
  Held<Component> original(new Component(String("orig"), String("Original")));
  original->getParameters().addInteger(0, 5, "gain", 3);
  Held<CountedObject> context(new CountedObject);
  original->initialize(context.get());
  Held<CountedObject> named(new CountedObject);
  original->addNamedValue("tool", named.get());

  Held<Component> copy(static_cast<Component*>(original->clone()));
  // The Held, the original and the copy have one reference each. Named objects are not carried
  // over, so looking up "tool" in the copy gives null.
  EXPECT_EQ(context->references(), 3);
  EXPECT_EQ(copy->getObject("tool", UID{}), nullptr);
  ASSERT_NE(copy->findParameter("gain"), nullptr);
  // The parameters are copied, not shared, and each copy must point to its new owner; otherwise a
  // change in the copy would be reported to the original.
  EXPECT_NE(copy->findParameter("gain"), original->findParameter("gain"));
  EXPECT_EQ(copy->findParameter("gain")->getController(), static_cast<IParamObserver*>(copy.get()));
  String text;
  copy->toString(text);
  // toString gives the title, "Original", and not the name, "orig".
  EXPECT_EQ(textOf(text), "Original");
}

TEST(ComponentInterfaces, TheReservedInterfaceAnswersNotImplemented) {
  Held<Component> component(new Component);
  IComponentReserved* reserved = nullptr;
  ASSERT_EQ(component->queryInterface(IComponentReserved::iid, reinterpret_cast<void**>(&reserved)), kResultOk);
  // The literal is unsigned and too large for a signed 32-bit integer, hence the cast to the
  // result type before comparing.
  EXPECT_EQ(reserved->reserved(), static_cast<tresult>(0x80004001u));
  // A successful queryInterface hands out a reference, which has to be given back here; the same
  // goes for the factory below.
  reserved->release();
  IViewFactory* factory = nullptr;
  ASSERT_EQ(component->queryInterface(IViewFactory::iid, reinterpret_cast<void**>(&factory)), kResultOk);
  // A plain component offers the view factory interface but makes no view, so the answer is null
  // whatever name is asked for.
  EXPECT_EQ(factory->createView(String("any"), nullptr, nullptr), nullptr);
  factory->release();
}

}  // namespace
}  // namespace QEL
