// Observer lists and immediate signals of the signal handler.
#include <gtest/gtest.h>

#include "signalfakes.h"

using testfakes::CountingMessage;
using testfakes::FakeSubject;
using testfakes::RecordingObserver;
using testfakes::ReleaseCounter;
using Log = std::vector<std::string>;

namespace {

// The observers write to one shared log, so it shows the order of delivery across them and not
// just who was called. The log and the subject are declared before the observers and therefore
// outlive them.
class ObserverListTest : public ::testing::Test {
 public:
  void signal(const char* id) {
    CountingMessage* message = CountingMessage::create(id, &released);
    handler->signal(&subject, message);
    // signal() does not use up the caller's reference, so the one from create() is given back
    // here, unless an observer retained the message and keeps it alive.
    message->release();
  }

  QEL::ISignalHandler* handler = QELGetSignalHandler();
  ReleaseCounter released;
  Log log;
  FakeSubject subject;
  RecordingObserver a{"a", &log};
  RecordingObserver b{"b", &log};
  RecordingObserver c{"c", &log};
};

TEST(SignalHandlerService, IsOneProcessWideObjectThatAnswersIUnknown) {
  QEL::ISignalHandler* handler = QELGetSignalHandler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler, QELGetSignalHandler());
  void* unknown = nullptr;
  EXPECT_EQ(handler->queryInterface(QEL::kIUnknownUID, &unknown), QEL::kResultOk);
  EXPECT_EQ(unknown, handler);
  // The pointer starts out non-null, so the null check below proves that the failed query cleared
  // it.
  void* other = &unknown;
  EXPECT_EQ(handler->queryInterface(QEL::IMessage::iid, &other), QEL::kNoInterface);
  EXPECT_EQ(other, nullptr);
}

TEST_F(ObserverListTest, DeliversInOrderOfAdditionAndOnlyOncePerObserver) {
  subject.addObserver(&b);
  subject.addObserver(&a);
  subject.addObserver(&c);
  // The repeated addition must leave b in its first place as well: moving it to the end would give
  // a, c, b.
  subject.addObserver(&b);  // already there: no second registration
  signal("ping");
  EXPECT_EQ(log, (Log{"b:ping", "a:ping", "c:ping"}));
  EXPECT_EQ(b.lastSubject, &subject);

  subject.removeObserver(&b);
  log.clear();
  signal("pong");
  EXPECT_EQ(log, (Log{"a:pong", "c:pong"}));
}

TEST_F(ObserverListTest, SubjectsKeepSeparateLists) {
  FakeSubject other;
  subject.addObserver(&a);
  other.addObserver(&b);
  // Observer b writes to the same log, so a delivery to the wrong list would show up as "b:one".
  signal("one");
  EXPECT_EQ(log, (Log{"a:one"}));
}

TEST_F(ObserverListTest, TheCallerKeepsItsMessage) {
  subject.addObserver(&a);
  CountingMessage* message = CountingMessage::create("kept", &released);
  handler->signal(&subject, message);
  // Whatever references the handler takes during delivery must be given back by the time signal()
  // returns; the release below then destroys the message, which the counter confirms.
  EXPECT_EQ(message->count(), 1u);
  message->release();
  EXPECT_EQ(released.destroyed, 1);
}

// Each case changes the lists from inside a's notify during the first signal;
// a second signal then shows the lasting effect.
struct ReentrancyCase {
  const char* name;
  // The reaction gets the fixture and all actors as arguments because the cases are built when the
  // suite is instantiated, before any fixture exists.
  std::function<void(ObserverListTest&, RecordingObserver& a, RecordingObserver& b, RecordingObserver& c,
                     FakeSubject& subject)>
      reaction;
  Log firstSignal;
  Log secondSignal;
};

// Test names come from the case name; this keeps CTest's listing short.
void PrintTo(const ReentrancyCase& testCase, std::ostream* out) { *out << testCase.name; }

// The fixture brings ::testing::Test in through ObserverListTest, so only the parameter interface
// is added; deriving from TestWithParam would bring in a second Test base.
class ObserverReentrancyTest : public ObserverListTest, public ::testing::WithParamInterface<ReentrancyCase> {};

TEST_P(ObserverReentrancyTest, ChangesDuringDeliveryTakeEffectSafely) {
  const ReentrancyCase& testCase = GetParam();
  subject.addObserver(&a);
  subject.addObserver(&b);
  bool reacted = false;
  a.reaction = [&](QEL::ISubject*, QEL::IMessage*) {
    // The reaction runs once only. In the nested case the inner signal reaches a again, which
    // would otherwise signal without end, and the second signal has to show the lists without a
    // further change.
    if (!reacted) {
      reacted = true;
      testCase.reaction(*this, a, b, c, subject);
    }
  };
  signal("s1");
  EXPECT_EQ(log, testCase.firstSignal);
  log.clear();
  signal("s2");
  EXPECT_EQ(log, testCase.secondSignal);
}

// Observers a and b are on the list at the start and c is not. A later observer that is removed
// must miss the running signal, an added one must wait for the next, and an empty second log means
// that the subject's whole list is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObserverReentrancyTest,
    ::testing::Values(
        ReentrancyCase{"RemoveLaterObserver",
                       [](auto&, auto&, auto& b, auto&, auto& subject) { subject.removeObserver(&b); },
                       {"a:s1"},
                       {"a:s2"}},
        ReentrancyCase{"RemoveItself",
                       [](auto&, auto& a, auto&, auto&, auto& subject) { subject.removeObserver(&a); },
                       {"a:s1", "b:s1"},
                       {"b:s2"}},
        ReentrancyCase{"AddedObserverWaitsForNextSignal",
                       [](auto&, auto&, auto&, auto& c, auto& subject) { subject.addObserver(&c); },
                       {"a:s1", "b:s1"},
                       {"a:s2", "b:s2", "c:s2"}},
        ReentrancyCase{"RemovedAndReaddedIsSkippedThenLast",
                       [](auto&, auto&, auto& b, auto&, auto& subject) {
                         // At the end b is on the list again, yet it must not get s1: the delivery
                         // under way may serve only registrations that existed when it began.
                         // Checking merely whether b is listed at its turn would wrongly log
                         // "b:s1".
                         subject.removeObserver(&b);
                         subject.addObserver(&b);
                       },
                       {"a:s1"},
                       {"a:s2", "b:s2"}},
        ReentrancyCase{"ForgottenObserverIsSkipped",
                       [](auto&, auto&, auto& b, auto&, auto&) { QELGetSignalHandler()->forgetObserver(&b); },
                       {"a:s1"},
                       {"a:s2"}},
        ReentrancyCase{"ForgottenSubjectStopsDelivery",
                       [](auto&, auto&, auto&, auto&, auto& subject) { QELGetSignalHandler()->forgetSubject(&subject); },
                       {"a:s1"},
                       {}},
        ReentrancyCase{"NestedSignalIsDeliveredInFull",
                       [](auto& test, auto&, auto&, auto&, auto&) { test.signal("inner"); },
                       {"a:s1", "a:inner", "b:inner", "b:s1"},
                       {"a:s2", "b:s2"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ObserverListTest, ForgottenObserverLeavesEveryList) {
  FakeSubject other;
  subject.addObserver(&a);
  subject.addObserver(&b);
  other.addObserver(&a);
  // One call has to take a off both subjects' lists; the signal "y" from the other subject then
  // finds nobody, which leaves "b:x" as the only entry.
  handler->forgetObserver(&a);
  signal("x");
  CountingMessage* message = CountingMessage::create("y", &released);
  other.signal(message);
  message->release();
  EXPECT_EQ(log, (Log{"b:x"}));

  // Forgetting does not stop the observer from being added again later.
  subject.addObserver(&a);
  log.clear();
  signal("z");
  // The new registration goes to the end, so a now comes after b although it was added first
  // originally.
  EXPECT_EQ(log, (Log{"b:z", "a:z"}));
}

TEST_F(ObserverListTest, ChangedSignalsAnArgumentlessChangedMessage) {
  std::string id;
  // The counts start at -1 and the id empty, values the checks below do not accept, so they also
  // fail if the reaction never ran.
  int argCount = -1;
  int outOfRangeTypes = -1;
  subject.addObserver(&a);
  a.reaction = [&](QEL::ISubject*, QEL::IMessage* message) {
    id = message->getID();
    argCount = message->getArgCount();
    // Index 0 is already one past the end of a message without arguments, and -1 lies before its
    // start; the two types are added up so that one check covers both.
    outOfRangeTypes = message->getArg(0).valueType() + message->getArg(-1).valueType();
  };
  handler->changed(&subject);
  EXPECT_EQ(log, (Log{"a:changed"}));
  EXPECT_EQ(id, "changed");
  EXPECT_EQ(argCount, 0);
  EXPECT_EQ(outOfRangeTypes, QEL::VariantRecord::kEmpty);
}

TEST_F(ObserverListTest, ChangedMessageMayBeKeptByAnObserver) {
  QEL::IMessage* kept = nullptr;
  subject.addObserver(&a);
  a.reaction = [&](QEL::ISubject*, QEL::IMessage* message) {
    // The reaction takes its own reference because changed() makes the message itself and the
    // caller has none that would keep it alive after the call.
    message->retain();
    kept = message;
  };
  handler->changed(&subject);
  ASSERT_NE(kept, nullptr);
  EXPECT_STREQ(kept->getID(), "changed");
  void* asMessage = nullptr;
  ASSERT_EQ(kept->queryInterface(QEL::IMessage::iid, &asMessage), QEL::kResultOk);
  EXPECT_EQ(asMessage, kept);
  // The successful query added a reference to the one from the reaction. The first release gives
  // that one back, the second gives back the retained one, and 0 shows that the handler holds
  // none.
  kept->release();
  EXPECT_EQ(kept->release(), 0u);
}

TEST_F(ObserverListTest, NullArgumentsAreIgnored) {
  handler->addObserver(nullptr, &a);
  handler->addObserver(&subject, nullptr);
  handler->removeObserver(nullptr, &a);
  handler->signal(nullptr, nullptr);
  handler->signal(&subject, nullptr);
  handler->changed(nullptr);
  handler->forgetSubject(nullptr);
  handler->forgetObserver(nullptr);
  subject.addObserver(&a);
  // Here the list has an observer, unlike in the calls above, so the empty log proves that a is
  // not notified with a null message.
  handler->signal(&subject, nullptr);
  EXPECT_TRUE(log.empty());
}

}  // namespace
