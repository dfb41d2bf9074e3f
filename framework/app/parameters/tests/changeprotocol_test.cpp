// The change protocol every parameter class follows, and how each kind of
// signal reaches observers: at once, deferred through the queue, or as
// "changed" from the signal handler.
#include <gtest/gtest.h>

#include <functional>

#include "app/parameters/floatparam.h"
#include "app/parameters/intparam.h"
#include "app/parameters/parameter.h"
#include "app/tests/paramtesting.h"

namespace QEL {
namespace {

using namespace ParamTesting;

// One class under test. The label names it in failure traces, and make builds a new instance for
// each row, so no state carries over from one row to the next. The caller adopts the pointer, so
// make has to hand over the creation reference.
struct ParamKind {
  const char* label;
  std::function<Parameter*()> make;  // a parameter over 0..1 at 0
};

// The three classes cover the same 0..1, which lets one table of values serve them all. The
// clamping row depends on it: 5 becomes 1, equal to the initial 1, so no signal is expected.
const ParamKind kKinds[] = {
    {"Parameter", [] { return new Parameter("switch"); }},
    {"IntParam", [] { return new IntParam("int", 1); }},
    {"FloatParam",
     [] {
       auto* p = new FloatParam("float");
       p->setMax(doubleOf(1.0));
       return p;
     }},
};

// The parameter starts at initial with flags set, perhaps inside an edit gesture, and then
// receives setValue(next, update). The remaining fields are what observer and controller must have
// noticed.
struct ProtocolCase {
  const char* label;
  uint32_t flags;
  bool editing;  // an edit gesture is open
  double initial;
  double next;
  // Decides only whether the controller is told: rows with false expect an empty controllerSaw,
  // yet a real change still counts one signal.
  bool update;
  int changedSignals;
  // {0.0f, 1.0f} means two calls, the first while the old position still stood and the second
  // after the change.
  std::vector<float> controllerSaw;  // position at each paramChanged, in order
};

// notifyWhenIdle depends on the gesture: going from 1 to 0 gives {1, 0} when idle but {0} while
// editing. notifyBeforeChange gives both calls in either state, and none when the value stays the
// same.
const ProtocolCase kProtocol[] = {
    {"change with update", 0, false, 0, 1, true, 1, {1.0f}},
    {"change without update", 0, false, 0, 1, false, 1, {}},
    {"same value", 0, false, 1, 1, true, 0, {}},
    {"clamped to the same value", 0, false, 1, 5, true, 0, {}},
    {"same value, signalAlways", IParameter::signalAlways, false, 1, 1, true, 1, {1.0f}},
    {"same value, signalAlways, no update", IParameter::signalAlways, false, 1, 1, false, 1, {}},
    {"notifyBeforeChange calls twice", IParameter::notifyBeforeChange, false, 0, 1, true, 1, {0.0f, 1.0f}},
    {"notifyBeforeChange without update", IParameter::notifyBeforeChange, false, 0, 1, false, 1, {}},
    {"notifyBeforeChange, same value", IParameter::notifyBeforeChange, false, 1, 1, true, 0, {}},
    {"notifyBeforeChange while editing", IParameter::notifyBeforeChange, true, 0, 1, true, 1, {0.0f, 1.0f}},
    {"notifyWhenIdle when idle", IParameter::notifyWhenIdle, false, 1, 0, true, 1, {1.0f, 0.0f}},
    {"notifyWhenIdle while editing", IParameter::notifyWhenIdle, true, 1, 0, true, 1, {0.0f}},
    {"feedback with update", IParameter::feedbackNeeded, false, 0, 1, true, 1, {1.0f}},
    {"feedback, signalAlways, same value", IParameter::feedbackNeeded | IParameter::signalAlways, false, 0, 0,
     false, 1, {}},
};

TEST(ChangeProtocol, EveryClassFollowsTheTable) {
  // Empties the queue of anything deferred earlier, so the counts below belong to this test alone.
  flushSignals();
  for (const ParamKind& kind : kKinds) {
    for (const ProtocolCase& row : kProtocol) {
      SCOPED_TRACE(std::string(kind.label) + ": " + row.label);
      FakeController controller;
      SignalRecorder recorder;
      SharedPtr<Parameter> param = SharedPtr<Parameter>::adopt(kind.make());
      param->connect(&controller, 7);
      // Set before the flags and before the recorder is attached, so the setup runs under the
      // default state and leaves nothing to count.
      param->setValue(doubleOf(row.initial), false);
      if (row.flags != 0) {
        param->setState(row.flags, true);
      }
      if (row.editing) {
        // Opened before the recorder is attached. Otherwise "beginEdit" would land in recorder.ids
        // and upset the total compared at the end of the row.
        param->beginEdit();
      }
      // Set by hand so that the later check shows setValue clearing it, even in rows where the
      // value stays the same and no signal goes out.
      param->setState(IParameter::valueSetFlag, true);
      param->addObserver(&recorder);
      controller.seenPositions.clear();

      param->setValue(doubleOf(row.next), row.update);

      EXPECT_EQ(recorder.count("changed"), row.changedSignals) << "delivered at once";
      EXPECT_EQ(controller.seenPositions, row.controllerSaw);
      // Feedback follows the signal and not the update argument: the last row passes false and
      // still expects one entry.
      const bool feedback = (row.flags & IParameter::feedbackNeeded) != 0;
      EXPECT_EQ(int(controller.feedback.size()), feedback ? row.changedSignals : 0);
      EXPECT_FALSE(param->getState(IParameter::valueSetFlag));
      EXPECT_EQ(controller.references, 0) << "the feedback observer was released";

      flushSignals();
      // ids holds signals of every name, so a second "changed" from the queue would raise the
      // total above the expected count.
      EXPECT_EQ(int(recorder.ids.size()), row.changedSignals) << "nothing further was deferred";
      param->removeObserver(&recorder);
    }
  }
}

class ParamDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    flushSignals();
    param = SharedPtr<IntParam>::adopt(new IntParam("level", 10));
    param->connect(&controller, 1);
    param->addObserver(&recorder);
  }
  // The destruction test empties param itself, so the pointer has to be checked before the
  // observer is detached.
  void TearDown() override {
    if (param) {
      param->removeObserver(&recorder);
    }
  }

  // Members are destroyed in reverse order of declaration, so param goes before the controller and
  // the recorder it was given.
  FakeController controller;
  SignalRecorder recorder;
  SharedPtr<IntParam> param;
};

TEST_F(ParamDelivery, EditGestureIsSignalledAtOnceAndReportedToTheController) {
  param->beginEdit();
  EXPECT_TRUE(param->getState(IParameter::editing));
  EXPECT_EQ(recorder.ids, (std::vector<std::string>{"beginEdit"}));
  param->endEdit();
  EXPECT_FALSE(param->getState(IParameter::editing));
  EXPECT_EQ(recorder.ids, (std::vector<std::string>{"beginEdit", "endEdit"}));
  EXPECT_EQ(controller.edits, (std::vector<bool>{true, false}));
  // An empty queue shows that both signals went straight to the observer and that no second copy
  // is waiting.
  EXPECT_EQ(flushSignals(), 0);
}

TEST_F(ParamDelivery, EditGestureWithoutControllerStillSignals) {
  param->connect(nullptr, 1);
  param->beginEdit();
  param->endEdit();
  EXPECT_EQ(recorder.ids, (std::vector<std::string>{"beginEdit", "endEdit"}));
  EXPECT_TRUE(controller.edits.empty());
}

TEST_F(ParamDelivery, SignalIsDeferredAsACopy) {
  // The creation reference belongs to this test until the release below. A count still at 1 after
  // signal shows that the queue holds no reference to this object.
  auto* sent = new Message("custom", intOf(42));
  param->signal(sent->asMessage());
  EXPECT_TRUE(recorder.ids.empty()) << "nothing before the queue runs";
  EXPECT_EQ(sent->getRetainCount(), 1u) << "the sender keeps its message to itself";

  EXPECT_EQ(flushSignals(), 1);
  ASSERT_EQ(recorder.ids, (std::vector<std::string>{"custom"}));
  EXPECT_NE(recorder.messages[0], sent->asMessage());
  ASSERT_EQ(recorder.firstArguments.size(), 1u);
  EXPECT_EQ(recorder.firstArguments[0].intValue, 42);
  // Released only after the pointers were compared. A message freed earlier could have its address
  // reused, and the comparison would prove nothing.
  sent->release();

  param->signal(nullptr);
  EXPECT_EQ(flushSignals(), 0);
}

TEST_F(ParamDelivery, RangeChangedGoesOutAtOnceAndToAControllerAskingForFeedback) {
  param->rangeChanged();
  EXPECT_EQ(recorder.ids, (std::vector<std::string>{"rangeChanged"}));
  EXPECT_TRUE(controller.feedback.empty());

  param->setState(IParameter::feedbackNeeded, true);
  param->rangeChanged();
  EXPECT_EQ(recorder.count("rangeChanged"), 2);
  EXPECT_EQ(controller.feedback, (std::vector<std::string>{"rangeChanged"}));
  EXPECT_EQ(controller.references, 0);
}

TEST_F(ParamDelivery, FeedbackSkipsAControllerWithoutObserverInterface) {
  // Constructed with false, this controller offers no observer interface. The change must skip the
  // feedback but still make the ordinary paramChanged call.
  FakeController plain(false);
  param->connect(&plain, 1);
  param->setState(IParameter::feedbackNeeded, true);
  param->setValue(intOf(4), true);
  EXPECT_EQ(recorder.count("changed"), 1);
  EXPECT_EQ(plain.changedCalls(), 1);
  EXPECT_TRUE(plain.feedback.empty());
}

TEST_F(ParamDelivery, DestructionSignalsDestroyedAndDropsWhatIsQueued) {
  auto* pending = new Message("late");
  param->signal(pending->asMessage());
  pending->release();

  // Drops the last reference, so the parameter is destroyed here. "destroyed" has to arrive during
  // this statement, since the queue may no longer deliver anything for this subject.
  param = SharedPtr<IntParam>();
  EXPECT_EQ(recorder.ids, (std::vector<std::string>{"destroyed"}));
  EXPECT_EQ(flushSignals(), 0) << "the deferred signal went with its subject";
  EXPECT_EQ(recorder.ids.size(), 1u);
}

// Which changes other than the value reach observers.
struct SideChange {
  const char* label;
  std::function<void(Parameter&)> act;
  int changedSignals;
};

TEST(ParamSideChanges, OnlyVisibleChangesSignal) {
  flushSignals();
  // One formatter serves the whole table, because the row that sets it twice needs the identical
  // pointer. The creation reference is given back after the loop.
  auto* sharedFormatter = new FakeFormatter(0);
  const SideChange kChanges[] = {
      {"bipolar on", [](Parameter& p) { p.setState(IParameter::bipolar, true); }, 1},
      {"reverse on", [](Parameter& p) { p.setState(IParameter::reverse, true); }, 1},
      {"flag 0x20 on", [](Parameter& p) { p.setState(IParameter::stateFlag20, true); }, 1},
      {"mask with one drawn bit", [](Parameter& p) { p.setState(IParameter::reverse | IParameter::storable, true); }, 1},
      {"storable on", [](Parameter& p) { p.setState(IParameter::storable, true); }, 0},
      {"readOnly on", [](Parameter& p) { p.setState(IParameter::readOnly, true); }, 0},
      {"reverse already on",
       [](Parameter& p) {
         p.setState(IParameter::reverse, true);
         p.setState(IParameter::reverse, true);
       },
       1},
      {"disable", [](Parameter& p) { p.enable(false); }, 1},
      {"enable when enabled", [](Parameter& p) { p.enable(true); }, 0},
      {"user value", [](Parameter& p) { p.setUserValue(3); }, 1},
      {"same user value", [](Parameter& p) { p.setUserValue(0); }, 0},
      {"formatter", [&](Parameter& p) { p.setFormatter(sharedFormatter); }, 1},
      {"same formatter",
       [&](Parameter& p) {
         p.setFormatter(sharedFormatter);
         p.setFormatter(sharedFormatter);
       },
       1},
      {"no formatter when none", [](Parameter& p) { p.setFormatter(nullptr); }, 0},
      {"name", [](Parameter& p) { p.setName("other"); }, 0},
      {"connect", [](Parameter& p) { p.connect(nullptr, 5); }, 0},
      {"default", [](Parameter& p) { p.setDefault(intOf(1)); }, 0},
  };
  for (const SideChange& change : kChanges) {
    SCOPED_TRACE(change.label);
    SignalRecorder recorder;
    // Each row starts from a new parameter. Rows expecting 0 rely on its defaults: enabled, user
    // value 0 and no formatter.
    SharedPtr<Parameter> param = SharedPtr<Parameter>::adopt(new Parameter("switch"));
    param->addObserver(&recorder);
    change.act(*param);
    EXPECT_EQ(recorder.count("changed"), change.changedSignals);
    // Equal totals show that no row sent a signal under another name.
    EXPECT_EQ(int(recorder.ids.size()), change.changedSignals);
    param->removeObserver(&recorder);
  }
  sharedFormatter->release();
}

TEST(ParamSideChanges, SettingAMaskSetsAndClearsAllItsBits) {
  SharedPtr<Parameter> param = SharedPtr<Parameter>::adopt(new Parameter);
  param->setState(IParameter::storable | IParameter::readOnly, true);
  EXPECT_TRUE(param->getState(IParameter::storable));
  EXPECT_TRUE(param->getState(IParameter::readOnly));
  param->setState(IParameter::readOnly, false);
  // readOnly is already off, so this mask mixes a set bit with a clear one, and both must end up
  // off.
  param->setState(IParameter::storable | IParameter::readOnly, false);
  EXPECT_FALSE(param->getState(IParameter::storable)) << "any bit of the mask counts as set";
  param->enable(false);
  EXPECT_FALSE(param->isEnabled());
  EXPECT_TRUE(param->getState(IParameter::disabled));
}

}  // namespace
}  // namespace QEL
