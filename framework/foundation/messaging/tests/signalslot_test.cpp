/*
 * Checks the handlers that SignalSlotList::connect makes, each of which binds a member function to
 * a subject and an id filter. A test sends an id through Subject::send, which signals a message to
 * the registered handlers, and they call into Target, whose log shows who was reached and in what
 * order. The list owns its handlers, so the tests steer their lifetime by emptying or destroying
 * it, and the subject counts how often an observer leaves.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/messaging/message.h"
#include "foundation/object/object.h"
#include "foundation/messaging/signalslot.h"

namespace QEL {
namespace {

// A subject that counts how often an observer leaves it.
class Subject : public Object {
 public:
  void removeObserver(IObserver* observer) override {
    // Counts first and then forwards, so that the observer really leaves the subject and does not
    // just raise the number.
    ++removals;
    Object::removeObserver(observer);
  }
  void send(const char* id) {
    Message* message = new Message(id);
    // Delivery happens within this call, so the creation reference can be given back straight
    // afterwards and tests can read the log as soon as send returns.
    signal(message->asMessage());
    message->release();
  }
  int removals = 0;

 protected:
  ~Subject() override { forgetSignals(); }
};

// Logs "<name>:<id>" for every message a bound member function receives.
struct Target {
  void first(IMessage& message) { log.push_back(std::string("first:") + message.getID()); }
  void second(IMessage& message) { log.push_back(std::string("second:") + message.getID()); }
  void clearList(IMessage& message) {
    // Logs before emptying the list, since removeAll destroys the very handler whose call is
    // running.
    log.push_back(std::string("clear:") + message.getID());
    list->removeAll();
  }
  std::vector<std::string> log;
  // Borrowed, and null until a test sets it; clearList must not be bound before that.
  SignalSlotList* list = nullptr;
};

using Log = std::vector<std::string>;

class SignalSlots : public ::testing::Test {
 protected:
  void TearDown() override {
    // The list goes before the subject, so that handlers still registered can leave a subject that
    // is alive.
    list.reset();
    subject->release();
  }

  Subject* subject = new Subject;
  Target target;
  // Held in an optional so that a test can destroy the list halfway through with reset; the second
  // reset in TearDown then finds it empty and does nothing.
  std::optional<SignalSlotList> list{std::in_place};
};

TEST_F(SignalSlots, FilterPassesOnlyItsIdAndEmptyFilterPassesAll) {
  SignalSlot* filtered = list->connect(subject->asSubject(), "changed", &target, &Target::first);
  SignalSlot* all = list->connect(subject->asSubject(), "", &target, &Target::second);
  ASSERT_NE(filtered, nullptr);
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(filtered->isRegistered());
  EXPECT_EQ(filtered->getSubject(), subject->asSubject());

  subject->send("propertyChanged");
  subject->send("changed");
  // The first message reaches only the unfiltered handler. The second reaches both, in the order
  // they were connected.
  EXPECT_EQ(target.log, (Log{"second:propertyChanged", "first:changed", "second:changed"}));

  // The handler is its list's: counting does nothing, and it answers as an observer.
  void* observer = nullptr;
  ASSERT_EQ(filtered->queryInterface(IObserver::iid, &observer), kResultOk);
  EXPECT_EQ(observer, static_cast<void*>(filtered));
  EXPECT_EQ(filtered->retain(), 1u);
  EXPECT_EQ(filtered->release(), 1u);
}

TEST_F(SignalSlots, DestroyedDropsTheSubjectEvenThroughAFilter) {
  SignalSlot* filtered = list->connect(subject->asSubject(), "changed", &target, &Target::first);
  SignalSlot* all = list->connect(subject->asSubject(), "", &target, &Target::second);

  // Both handlers react to this id by leaving the subject, whatever their filter says; the filter
  // only decides whether the bound function is called. One removal for each handler makes the 2
  // below.
  subject->send("destroyed");
  EXPECT_EQ(target.log, (Log{"second:destroyed"})) << "the filter still keeps the message from its function";
  for (SignalSlot* handler : {filtered, all}) {
    EXPECT_EQ(handler->getSubject(), nullptr);
    EXPECT_FALSE(handler->isRegistered());
  }
  EXPECT_EQ(subject->removals, 2);

  subject->send("changed");
  EXPECT_EQ(target.log.size(), 1u) << "no handler is registered any more";
  list->removeAll();
  EXPECT_EQ(subject->removals, 2) << "a handler without subject never reaches for it again";
}

TEST_F(SignalSlots, DestroyingHandlersUnregistersThem) {
  list->connect(subject->asSubject(), "changed", &target, &Target::first);
  list->connect(subject->asSubject(), "changed", &target, &Target::second);
  EXPECT_FALSE(list->isEmpty());

  list->removeAll();
  EXPECT_TRUE(list->isEmpty());
  subject->send("changed");
  EXPECT_TRUE(target.log.empty());

  // A list that goes away takes its handlers along.
  list->connect(subject->asSubject(), "changed", &target, &Target::first);
  list.reset();
  subject->send("changed");
  EXPECT_TRUE(target.log.empty());
}

// A subject that goes without saying "destroyed" or leaving the signal
// handler, as a plain object does.
class SilentSubject : public Object {
 public:
  void send(const char* id) {
    Message* message = new Message(id);
    signal(message->asMessage());
    message->release();
  }
};

TEST_F(SignalSlots, HandlersOutlivingASilentSubjectUnregisterWithoutIt) {
  auto* silent = new SilentSubject;
  list->connect(silent->asSubject(), "changed", &target, &Target::first);
  silent->send("changed");
  EXPECT_EQ(target.log, (Log{"first:changed"}));
  // Gives back the creation reference, so the subject is gone while its handler still stands in
  // the list.
  silent->release();
  list->removeAll();  // must not reach for the subject that is gone
  EXPECT_TRUE(list->isEmpty());
}

TEST_F(SignalSlots, MemberFunctionMayEmptyItsOwnListDuringDelivery) {
  // The target needs the address of the list inside the optional to be able to empty it from its
  // own callback.
  target.list = &*list;
  list->connect(subject->asSubject(), "changed", &target, &Target::clearList);
  list->connect(subject->asSubject(), "changed", &target, &Target::second);

  subject->send("changed");
  EXPECT_EQ(target.log, (Log{"clear:changed"})) << "the second handler was destroyed before its turn";
  EXPECT_TRUE(list->isEmpty());
  subject->send("changed");
  EXPECT_EQ(target.log.size(), 1u);
}

TEST_F(SignalSlots, ConnectWithoutSubjectTargetOrFunctionMakesNothing) {
  // Target is named explicitly because a bare nullptr gives the compiler nothing to deduce the
  // type from.
  EXPECT_EQ(list->connect<Target>(nullptr, "changed", &target, &Target::first), nullptr);
  EXPECT_EQ(list->connect<Target>(subject->asSubject(), "changed", nullptr, &Target::first), nullptr);
  EXPECT_EQ(list->connect<Target>(subject->asSubject(), "changed", &target, nullptr), nullptr);
  EXPECT_TRUE(list->isEmpty());
  subject->send("changed");
  EXPECT_TRUE(target.log.empty());
}

}  // namespace
}  // namespace QEL
