// AliasParam: forwarding to an exchangeable original, re-signalling, letting
// go of a destroyed original, the script face; MultiParamProxyHandler:
// keeping a master in step with its proxies.
#include <gtest/gtest.h>

#include <cstring>

#include "app/parameters/aliasparam.h"
#include "app/identifiers/applicationidentifiers.h"
#include "app/parameters/listparam.h"
#include "app/parameters/multiparamproxyhandler.h"
#include "foundation/object/runtimeregistry.h"
#include "app/tests/paramtesting.h"

namespace QEL {
namespace {

using namespace ParamTesting;
using ParameterValues::isSameValue;

// Builds a script call with the given arguments. The pointer adopts the reference that the new
// message starts with, so the message goes away with the last SharedPtr to it.
template <class... Arguments>
SharedPtr<Message> makeCall(const char* id, const Arguments&... arguments) {
  return SharedPtr<Message>::adopt(new Message(MutableCString(id), arguments...));
}

SharedPtr<AliasParam> makeAlias(const char* name = "alias") {
  return SharedPtr<AliasParam>::adopt(new AliasParam(name));
}

SharedPtr<IntParam> makeInt(int max = 10, const char* name = "level") {
  return SharedPtr<IntParam>::adopt(new IntParam(name, max));
}

// Signals can wait in a queue between tests, so it is flushed on both sides of each one. The
// recorder is a member of the fixture, so a test that calls watch must call unwatch before it
// ends, or the signal handler would keep a pointer to a dead observer.
class AliasParamTest : public ::testing::Test {
 protected:
  void SetUp() override { flushSignals(); }
  void TearDown() override { flushSignals(); }

  void watch(Object* subject) { QELGetSignalHandler()->addObserver(subject->asSubject(), &recorder); }
  void unwatch(Object* subject) { QELGetSignalHandler()->removeObserver(subject->asSubject(), &recorder); }

  SignalRecorder recorder;
};

TEST_F(AliasParamTest, WithoutOriginalAnswersTheDefaults) {
  auto alias = makeAlias();
  IParameter* p = alias->asParameter();
  EXPECT_FALSE(alias->hasOriginal());
  EXPECT_EQ(p->getType(), 0);
  EXPECT_TRUE(isSameValue(p->getValue(), intOf(0)));
  EXPECT_TRUE(isSameValue(p->getMin(), intOf(0)));
  // A maximum of -1 below a minimum of 0 makes the range empty, so no value lies inside it.
  EXPECT_TRUE(isSameValue(p->getMax(), intOf(-1)));
  EXPECT_EQ(p->getValue().valueType(), VariantRecord::kInt);
  EXPECT_EQ(p->denormalize(0.5f).valueType(), VariantRecord::kEmpty);
  EXPECT_EQ(p->getPrecision(), 1);
  EXPECT_FALSE(p->isEnabled());
  EXPECT_FALSE(p->canIncrement());
  EXPECT_EQ(p->getOriginal(), nullptr);
  EXPECT_TRUE(p->getState(IParameter::stateFlag20));
  EXPECT_FALSE(p->getState(IParameter::reverse));
  // The text starts out filled, so the check shows that toString really clears it and does not
  // merely leave it alone.
  String text("stale");
  p->toString(text);
  EXPECT_EQ(textOf(text), "");
  // Operations that would change something do nothing and do not crash.
  p->setValue(intOf(3), true);
  p->increment();
  p->beginEdit();
  p->endEdit();
}

// Both parameters get a controller and a tag of their own, 7 and 42, so each answer shows which of
// the two it came from. Values, limits and type come from the original; name, tag and controller
// stay with the alias.
TEST_F(AliasParamTest, ForwardsValuesButKeepsOwnNameTagAndController) {
  auto original = makeInt(10, "level");
  FakeController controller;
  original->connect(&controller, 7);
  auto alias = makeAlias("shown");
  FakeController aliasController;
  alias->connect(&aliasController, 42);
  alias->setOriginal(original->asParameter());

  IParameter* p = alias->asParameter();
  p->setValue(intOf(5), true);
  EXPECT_TRUE(isSameValue(original->getValue(), intOf(5)));
  EXPECT_TRUE(isSameValue(p->getMax(), intOf(10)));
  EXPECT_EQ(p->getType(), IParameter::kInteger);
  EXPECT_EQ(std::strcmp(p->getName().str(), "shown"), 0);
  EXPECT_EQ(p->getTag(), 42);
  EXPECT_EQ(p->getController(), &aliasController);
  EXPECT_EQ(p->getOriginal(), original->asParameter());
  // The original's controller is told, not the alias's.
  EXPECT_EQ(controller.changedCalls(), 1);
  EXPECT_EQ(aliasController.changedCalls(), 0);
}

// getOriginal follows the whole chain: outer points to inner, yet it answers with the integer
// parameter at the end. A value set on the outer alias travels the same way.
TEST_F(AliasParamTest, AliasOfAliasEndsAtTheRealParameter) {
  auto original = makeInt(10);
  auto inner = makeAlias("inner");
  auto outer = makeAlias("outer");
  inner->setOriginal(original->asParameter());
  outer->setOriginal(inner->asParameter());
  EXPECT_EQ(outer->getOriginal(), original->asParameter());
  outer->setValue(intOf(7), false);
  EXPECT_TRUE(isSameValue(original->getValue(), intOf(7)));
  EXPECT_TRUE(isSameValue(outer->getValue(), intOf(7)));
}

TEST_F(AliasParamTest, RefusesItselfAndLoopsOfAliases) {
  auto a = makeAlias("a");
  auto b = makeAlias("b");
  a->setOriginal(a->asParameter());
  EXPECT_FALSE(a->hasOriginal());
  a->setOriginal(b->asParameter());
  b->setOriginal(a->asParameter());  // would close the loop a -> b -> a
  EXPECT_FALSE(b->hasOriginal());
  // The alias a still points to b, but b has no original after the refusal, so the chain ends
  // without a real parameter and a answers the default value 0.
  EXPECT_EQ(a->getOriginal(), nullptr);
  EXPECT_TRUE(isSameValue(a->getValue(), intOf(0)));
}

TEST_F(AliasParamTest, NewOriginalIsAnnouncedAsChangedOrig) {
  auto original = makeInt();
  auto alias = makeAlias();
  FakeController controller;
  alias->connect(&controller, 1);
  alias->setState(IParameter::feedbackNeeded, true);
  watch(alias.get());
  alias->setOriginal(original->asParameter());
  // There is no flush between setting the original and this check, so the announcement has to
  // arrive at once and not with the next dispatch.
  ASSERT_EQ(recorder.count("changed"), 1);
  ASSERT_EQ(recorder.firstArguments.size(), 1u);
  EXPECT_TRUE(isSameValue(recorder.firstArguments[0], intOf(AliasParam::kOriginalChanged)));
  EXPECT_EQ(controller.feedback, std::vector<std::string>{"changed"});
  // Setting the same original again says nothing.
  alias->setOriginal(original->asParameter());
  EXPECT_EQ(recorder.count("changed"), 1);
  unwatch(alias.get());
}

TEST_F(AliasParamTest, ResignalsWhatItsOriginalSignals) {
  auto original = makeInt();
  auto alias = makeAlias();
  FakeController controller;
  alias->connect(&controller, 1);
  alias->setOriginal(original->asParameter());
  watch(alias.get());

  original->setValue(intOf(4), false);
  original->beginEdit();
  // The value change is queued, so the recorder can only be checked after a flush. The
  // controller's feedback list stays empty because feedbackNeeded has not been set on the alias
  // yet.
  flushSignals();
  EXPECT_EQ(recorder.count("changed"), 1);
  EXPECT_EQ(recorder.count("beginEdit"), 1);
  EXPECT_TRUE(controller.feedback.empty());

  // With feedback asked for, the alias's controller hears every message too.
  alias->asParameter()->setState(IParameter::feedbackNeeded, true);
  EXPECT_TRUE(alias->asParameter()->getState(IParameter::feedbackNeeded));
  EXPECT_FALSE(original->getState(IParameter::feedbackNeeded));
  original->endEdit();
  // No flush comes before this check: the end of the gesture reaches both the controller and the
  // recorder during the call itself.
  EXPECT_EQ(controller.feedback, std::vector<std::string>{"endEdit"});
  EXPECT_EQ(recorder.count("endEdit"), 1);

  // After an exchange only the new original is heard.
  auto other = makeInt();
  alias->setOriginal(other->asParameter());
  recorder.clear();
  // The old original goes from 4 to 9, a real change that it does signal, so the count of 0 shows
  // that the alias has stopped listening to it. The recorder was cleared just before to drop the
  // announcement of the exchange.
  original->setValue(intOf(9), false);
  flushSignals();
  EXPECT_EQ(recorder.count("changed"), 0);
  other->setValue(intOf(9), false);
  flushSignals();
  EXPECT_EQ(recorder.count("changed"), 1);
  unwatch(alias.get());
}

TEST_F(AliasParamTest, SurvivesTheDestructionOfItsOriginal) {
  auto original = makeInt(10);
  original->setValue(intOf(6), false);
  auto alias = makeAlias();
  alias->setOriginal(original->asParameter());
  // The clone is attached to the same original as the alias it was made from and has to be told of
  // the destruction on its own account.
  SharedPtr<AliasParam> copy = SharedPtr<AliasParam>::adopt(static_cast<AliasParam*>(alias->clone()));
  ASSERT_TRUE(copy->hasOriginal());
  EXPECT_TRUE(isSameValue(copy->getValue(), intOf(6)));
  watch(alias.get());
  watch(copy.get());

  // This drops the last reference. The aliases hold none that would keep the original alive, so it
  // is destroyed here, and the count of 2 is one message from the alias and one from its copy.
  original = SharedPtr<IntParam>();
  EXPECT_EQ(recorder.count("originalDestroyed"), 2);
  for (AliasParam* each : {alias.get(), copy.get()}) {
    EXPECT_FALSE(each->hasOriginal());
    EXPECT_TRUE(isSameValue(each->getValue(), intOf(0)));
    EXPECT_TRUE(isSameValue(each->getMax(), intOf(-1)));
    each->setValue(intOf(3), true);  // must not reach the dead original
  }
  flushSignals();
  unwatch(alias.get());
  unwatch(copy.get());
}

TEST_F(AliasParamTest, KeepsItsOwnStateBitsAndForwardsTheOthers) {
  auto original = makeInt();
  auto alias = makeAlias();
  alias->setOriginal(original->asParameter());
  IParameter* p = alias->asParameter();
  // For these three bits the alias is the only one to change. The reverse bit further down takes
  // the other route: it is set through the alias and must show up on both.
  for (uint32_t own : {IParameter::storable, IParameter::scriptCreated, IParameter::feedbackNeeded}) {
    p->setState(own, true);
    EXPECT_TRUE(p->getState(own));
    EXPECT_FALSE(original->getState(own));
  }
  p->setState(IParameter::reverse, true);
  EXPECT_TRUE(original->getState(IParameter::reverse));
  EXPECT_TRUE(p->getState(IParameter::reverse));
}

TEST_F(AliasParamTest, AnswersTheInterfacesOfItsOriginal) {
  auto list = SharedPtr<ListParam>::adopt(new ListParam("choices"));
  auto alias = makeAlias();
  IListParameter* viaAlias = nullptr;
  // Without an original there is nobody to answer for the list interface, so the query fails and
  // the pointer stays null.
  EXPECT_NE(queryInterfaceOf(alias->asParameter(), &viaAlias), kResultOk);
  EXPECT_EQ(viaAlias, nullptr);

  alias->setOriginal(list->asParameter());
  ASSERT_EQ(queryInterfaceOf(alias->asParameter(), &viaAlias), kResultOk);
  IListParameter* direct = nullptr;
  ASSERT_EQ(queryInterfaceOf(list->asParameter(), &direct), kResultOk);
  // The addresses are equal because the alias hands out the original's own interface, not a
  // wrapper around it. Calls made through it therefore bypass the alias.
  EXPECT_EQ(viaAlias, direct);
  // Both queries added a reference for the caller, so each pointer is released once even though
  // they are the same.
  viaAlias->release();
  direct->release();

  // Its own interfaces stay its own.
  IAliasParameter* self = nullptr;
  ASSERT_EQ(queryInterfaceOf(list->asParameter(), &self), kNoInterface);
  ASSERT_EQ(queryInterfaceOf(alias->asParameter(), &self), kResultOk);
  EXPECT_EQ(self, alias->asAlias());
  self->release();
}

TEST_F(AliasParamTest, ScriptMethodsAndForwardedProperties) {
  auto original = makeInt(10, "level");
  auto alias = makeAlias("shown");
  Variant result;

  auto hasOriginal = makeCall("hasOriginal");
  ASSERT_TRUE(alias->invokeMethod(result, *hasOriginal));
  // Script methods answer truth values as the integers 0 and 1, so the comparison is with an int
  // and not with a bool.
  EXPECT_TRUE(isSameValue(result, intOf(0)));
  // Even "value" is unknown to the alias while it has no original, because it forwards properties
  // and has nowhere to send this one.
  EXPECT_FALSE(alias->getProperty(result, "value"));

  Variant object;
  object.setObject(original->asParameter());
  auto setOriginal = makeCall("setOriginal", object);
  ASSERT_TRUE(alias->invokeMethod(result, *setOriginal));
  EXPECT_EQ(alias->getOriginal(), original->asParameter());
  ASSERT_TRUE(alias->invokeMethod(result, *hasOriginal));
  EXPECT_TRUE(isSameValue(result, intOf(1)));

  // Properties belong to the original, "name" included.
  ASSERT_TRUE(alias->setProperty("name", stringOf("renamed")));
  EXPECT_EQ(std::strcmp(original->getName().str(), "renamed"), 0);
  EXPECT_EQ(std::strcmp(alias->getName().str(), "shown"), 0);
  ASSERT_TRUE(alias->setProperty("value", intOf(8)));
  EXPECT_TRUE(isSameValue(original->getValue(), intOf(8)));

  // Other methods go to the original.
  auto fromString = makeCall("fromString", stringOf("3"));
  ASSERT_TRUE(alias->invokeMethod(result, *fromString));
  EXPECT_TRUE(isSameValue(original->getValue(), intOf(3)));

  // This call is handled by the alias and does not reach the original, in line with feedbackNeeded
  // being one of the alias's own state bits.
  auto feedback = makeCall("setFeedbackNeeded", intOf(1));
  ASSERT_TRUE(alias->invokeMethod(result, *feedback));
  EXPECT_TRUE(alias->getState(IParameter::feedbackNeeded));
  EXPECT_FALSE(original->getState(IParameter::feedbackNeeded));

  // Anything that is not a parameter detaches the alias.
  auto notAParameter = makeCall("setOriginal", stringOf("level"));
  ASSERT_TRUE(alias->invokeMethod(result, *notAParameter));
  EXPECT_FALSE(alias->hasOriginal());
  // The alias is detached by now, so a method that is not its own finds no original to take it and
  // the call reports false.
  auto unknown = makeCall("noSuchMethod");
  EXPECT_FALSE(alias->invokeMethod(result, *unknown));
}

TEST_F(AliasParamTest, MethodTableListsOwnThenParameterMethods) {
  ASSERT_TRUE(AliasParam::buildMethodTable());
  const MethodRow* rows = AliasParam::metaClass.getMethodTable();
  ASSERT_NE(rows, nullptr);
  std::vector<std::string> names;
  // The table has no stored length; a row with a null name ends it.
  for (const MethodRow* row = rows; row->name != nullptr; ++row) {
    names.emplace_back(row->name);
  }
  ASSERT_GE(names.size(), 11u);
  EXPECT_EQ(names[0], "setOriginal");
  EXPECT_EQ(names[1], "hasOriginal");
  EXPECT_EQ(names[2], "setFeedbackNeeded");
  // The first three rows are the alias's own methods, and the parameter's methods start right
  // behind them. A change in the order or number of the alias's own rows breaks this check.
  EXPECT_EQ(names[3], "setValue");
  // A second run keeps the table as it is.
  ASSERT_TRUE(AliasParam::buildMethodTable());
  // The same address shows that the second run did not build another table, so row pointers taken
  // earlier stay valid.
  EXPECT_EQ(AliasParam::metaClass.getMethodTable(), rows);
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass("AliasParam");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(*record->getClassUID(), AliasParam::classUID);
}

// MultiParamProxyHandler

class ProxyHandlerTest : public ::testing::Test {
 protected:
  // Each test starts with a master that runs from 0 to 10 and a new handler without proxies. The
  // queue is flushed first so that signals left by an earlier test do not reach them.
  void SetUp() override {
    flushSignals();
    handler = SharedPtr<MultiParamProxyHandler>::adopt(new MultiParamProxyHandler);
    master = makeInt(10, "master");
    handler->setMaster(master->asParameter());
  }
  void TearDown() override {
    // The handler goes first, while the master and the proxies are still alive, and the flush then
    // delivers what is still queued with the handler already gone.
    handler = SharedPtr<MultiParamProxyHandler>();
    flushSignals();
  }

  // Gives the proxy its value before the handler knows it. The returned pointer is borrowed: the
  // proxies vector holds the reference, so the pointer is good only as long as its entry stays
  // there.
  IntParam* addProxy(int value) {
    proxies.push_back(makeInt(10, "proxy"));
    IntParam* proxy = proxies.back().get();
    proxy->setValue(intOf(value), false);
    handler->addProxy(proxy->asParameter());
    return proxy;
  }

  std::vector<SharedPtr<IntParam>> proxies;  // outlive the handler: declared first
  SharedPtr<IntParam> master;
  SharedPtr<MultiParamProxyHandler> handler;
};

TEST_F(ProxyHandlerTest, PullCombinesProxiesByMode) {
  struct Case {
    MultiParamProxyHandler::Mode mode;
    std::vector<int> values;
    int expected;
    bool enabled;
  };
  // With the values 3, 5 and 4 the minimum is 3 and the maximum 5. The kAnyActive mode answers a
  // flag, not a value: 0, 2, 0 gives 1, and three zeros give 0 and disable the master too.
  const Case cases[] = {
      {MultiParamProxyHandler::kMinimum, {3, 5, 4}, 3, true},
      {MultiParamProxyHandler::kMaximum, {3, 5, 4}, 5, true},
      {MultiParamProxyHandler::kAnyActive, {0, 2, 0}, 1, true},
      {MultiParamProxyHandler::kAnyActive, {0, 0, 0}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // The fixture functions are called by hand so that each case gets a new master and handler.
    // For the first case this replaces the pair that the test framework has just set up.
    SetUp();
    handler->setMode(c.mode);
    for (int value : c.values) {
      addProxy(value);
    }
    // No case expects 9, so a pull that wrote nothing would be noticed.
    master->setValue(intOf(9), false);
    handler->pull();
    EXPECT_TRUE(isSameValue(master->getValue(), intOf(c.expected)));
    EXPECT_EQ(master->isEnabled(), c.enabled);
    TearDown();
    // Cleared only after TearDown has let go of the handler, so it does not have to deal with each
    // proxy disappearing.
    proxies.clear();
  }
}

TEST_F(ProxyHandlerTest, PullWithoutProxiesResetsAndDisablesTheMaster) {
  master->setValue(intOf(6), false);
  handler->pull();
  EXPECT_TRUE(isSameValue(master->getValue(), intOf(0)));
  EXPECT_FALSE(master->isEnabled());
}

TEST_F(ProxyHandlerTest, ChangedProxyIsPulledOnTheNextDispatch) {
  IntParam* first = addProxy(2);
  addProxy(8);
  handler->setMode(MultiParamProxyHandler::kMaximum);
  first->setValue(intOf(9), false);
  // Nothing has been dispatched yet, so the master still has its starting value although the proxy
  // already holds 9.
  EXPECT_TRUE(isSameValue(master->getValue(), intOf(0)));
  flushSignals();  // delivers "changed", which posts the sync
  // Two rounds are needed: the sync posted while the first one runs is carried out by the second.
  // The master then takes the larger of 9 and 8.
  flushSignals();
  EXPECT_TRUE(isSameValue(master->getValue(), intOf(9)));
}

TEST_F(ProxyHandlerTest, MasterChangeIsPushedToEnabledProxies) {
  FakeController chained;
  handler->setChainedObserver(&chained);
  IntParam* a = addProxy(1);
  IntParam* b = addProxy(2);
  IntParam* off = addProxy(3);
  // Switched off after it was added, so the handler has to look at the enabled state when it
  // pushes, not when the proxy joins.
  off->enable(false);
  // The push to the proxies happens during this call, which is why no flush follows. The third
  // proxy is disabled and keeps its 3.
  master->setValue(intOf(7), true);
  EXPECT_TRUE(isSameValue(a->getValue(), intOf(7)));
  EXPECT_TRUE(isSameValue(b->getValue(), intOf(7)));
  EXPECT_TRUE(isSameValue(off->getValue(), intOf(3)));
  // The chained observer hears the master and each proxy that was set.
  EXPECT_EQ(chained.changedCalls(), 3);

  master->beginEdit();
  // Edit gestures follow the same rule as values: they are passed on to enabled proxies, and the
  // disabled one does not enter the editing state.
  EXPECT_TRUE(a->getState(IParameter::editing));
  EXPECT_FALSE(off->getState(IParameter::editing));
  master->endEdit();
  EXPECT_FALSE(b->getState(IParameter::editing));
}

TEST_F(ProxyHandlerTest, AnyActiveMasterChangeResetsTheProxies) {
  handler->setMode(MultiParamProxyHandler::kAnyActive);
  IntParam* a = addProxy(4);
  IntParam* b = addProxy(0);
  // In this mode the master's 1 is not copied to the proxies. Changing the master sets them to 0
  // instead, so the proxy that held 4 loses its value.
  master->setValue(intOf(1), true);
  EXPECT_TRUE(isSameValue(a->getValue(), intOf(0)));
  EXPECT_TRUE(isSameValue(b->getValue(), intOf(0)));
}

TEST_F(ProxyHandlerTest, ProxyThatGoesAwayLeavesTheHandler) {
  handler->setMode(MultiParamProxyHandler::kMaximum);
  IntParam* kept = addProxy(2);
  addProxy(8);
  proxies.pop_back();  // its last reference: gone without removeProxy
  // The count is already down before any flush, so the handler drops a dying proxy at once and
  // keeps no pointer to it. Only the update of the master waits for the dispatch.
  EXPECT_EQ(handler->countProxies(), 1);
  flushSignals();  // the master follows the proxy that is left
  // The maximum was 8 while both proxies were there; with that one gone the remaining 2 is the
  // largest value.
  EXPECT_TRUE(isSameValue(master->getValue(), intOf(2)));

  master->setValue(intOf(6), true);  // pushed to the proxies that are left
  EXPECT_TRUE(isSameValue(kept->getValue(), intOf(6)));
  handler->pull();
  handler = SharedPtr<MultiParamProxyHandler>();  // stops watching only what is left
  flushSignals();
}

TEST_F(ProxyHandlerTest, ParametersThatOutliveTheHandlerNoLongerCallIt) {
  // The handler made itself the controller of the master and of each proxy. Parameters do not keep
  // it alive, so it has to take itself out again when it goes, or they would be left with a
  // dangling pointer.
  IntParam* proxy = addProxy(1);
  handler = SharedPtr<MultiParamProxyHandler>();
  EXPECT_EQ(proxy->getController(), nullptr);
  EXPECT_EQ(master->getController(), nullptr);
  // With update set to true these calls would notify a controller if one were still registered,
  // and the flush afterwards does the same for observers of queued signals. The test passes when
  // neither reaches the destroyed handler.
  master->setValue(intOf(5), true);
  proxy->setValue(intOf(5), true);
  flushSignals();
}

}  // namespace
}  // namespace QEL
