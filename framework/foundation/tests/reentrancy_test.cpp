// The places that call out to items or observers while they walk their own
// storage, each with an item or observer that does something nasty from
// inside the call: takes itself out, gives back the last reference, adds a
// sibling. One case per place; AddressSanitizer shows a read of freed
// storage, the expectations show a skipped or leaked item.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/containers/objectarray.h"
#include "foundation/containers/objectlist.h"
#include "foundation/messaging/message.h"
#include "foundation/tree/objectnode.h"
#include "qel/system.h"

namespace QEL {
namespace {

using Log = std::vector<std::string>;

// An owned item that takes itself out of its container from its destructor,
// as items do that keep a back pointer to their owner.
class SelfRemovingItem : public Object {
 public:
  // Both pointers are borrowed. The container must still accept remove, and the counter must still
  // exist, when the destructor runs.
  SelfRemovingItem(Container* owner, int* destroyedCounter) : home(owner), destroyed(destroyedCounter) {}

 protected:
  // Runs when the container gives back the item's last reference, so remove enters the container
  // while its own emptying loop is under way. The counter rises only after remove has returned.
  ~SelfRemovingItem() override {
    home->remove(this);
    ++*destroyed;
  }

 private:
  Container* home;
  int* destroyed;
};

// Fills an owning container with four self-removing items, empties it in the
// way given, and checks that every item went.
void emptyWithSelfRemovingItems(Container* container, const std::function<void(Container*)>& empty) {
  // The items keep the address of this local, so all of them have to die inside empty.
  int destroyed = 0;
  // Set before the first add: the helper never releases an item, so the container has to give back
  // the reference each one was created with.
  container->setOwning(true);
  for (int i = 0; i < 4; ++i) {
    container->add(new SelfRemovingItem(container, &destroyed));
  }
  // The callback may release the container itself, so the pointer isn't used after this call. A
  // caller that keeps its reference checks isEmpty on its own.
  empty(container);
  EXPECT_EQ(destroyed, 4) << "an item was skipped and leaked";
}

// Logs "<name>:<message id>"; may give back a reference or add an observer
// of the same subject when told.
class Listener : public Object {
 public:
  // The log is borrowed and has to outlive the listener; the name is copied.
  Listener(const char* listenerName, Log* sharedLog) : name(listenerName), log(sharedLog) {}

  // The order matters: logging and adding come first because release may destroy this listener,
  // after which none of its members can be touched.
  void notify(ISubject* subject, IMessage* message) override {
    log->push_back(name + ":" + message->getID());
    if (addWhenTold != nullptr) {
      // exchange clears the member before addObserver runs, so the observer is added once, however
      // many messages follow.
      subject->addObserver(std::exchange(addWhenTold, nullptr));
    }
    if (releaseWhenTold) {
      // Cleared before the call, as the flag may no longer exist afterwards.
      releaseWhenTold = false;
      release();
    }
  }

  bool releaseWhenTold = false;
  // Borrowed: the test that sets it releases that observer itself.
  IObserver* addWhenTold = nullptr;

 protected:
  ~Listener() override { forgetSignals(); }

 private:
  std::string name;
  Log* log;
};

class Subject : public Object {
 public:
  // The observers have been told by the time this returns; the cases read the log straight after
  // it, without a dispatch.
  void send(const char* id) {
    Message* message = new Message(id);
    signal(message->asMessage());
    // Gives back the reference from new, which kept the message alive through the signal.
    message->release();
  }

 protected:
  ~Subject() override { forgetSignals(); }
};

// A node that logs what it is told and may add a sibling when told.
class Node : public ObjectNode {
 public:
  Node(const char* name, Log* sharedLog) : ObjectNode(String(name)), log(sharedLog) {}
  // A sibling is added to the parent whose broadcast is telling this node, so the parent's
  // children change in the middle of its walk. A node without a parent only logs.
  void notify(ISubject*, IMessage* message) override {
    log->push_back(std::string(MutableCString::fromString(getName()).str()) + ":" + message->getID());
    if (siblingWhenTold != nullptr && getParent() != nullptr) {
      getParent()->addChild(std::exchange(siblingWhenTold, nullptr));
    }
  }
  // Handed over with its creating reference, as the tests do for every child; they release only
  // the root.
  Node* siblingWhenTold = nullptr;

 private:
  Log* log;
};

struct ReentrancyCase {
  const char* name;
  std::function<void()> run;
};

// Has to stand in the namespace of ReentrancyCase, where googletest finds it by argument lookup.
// The suite has no name generator, so the tests are numbered and this text tells which case
// failed.
void PrintTo(const ReentrancyCase& reentrancyCase, std::ostream* out) { *out << reentrancyCase.name; }

class Reentrancy : public ::testing::TestWithParam<ReentrancyCase> {
 protected:
  // Drains what an earlier test left queued, so that the counts the cases expect from dispatch
  // cover their own messages only.
  void SetUp() override { QELGetSignalHandler()->dispatch(); }
};

TEST_P(Reentrancy, CalleeDoesTheNastyThing) {
  GetParam().run();
  EXPECT_EQ(QELGetSignalHandler()->dispatch(), 0) << "nothing is left queued";
}

// The lambdas capture nothing and create their objects when the test body runs them, not when the
// suite is registered.
INSTANTIATE_TEST_SUITE_P(
    Places, Reentrancy,
    ::testing::Values(
        ReentrancyCase{"ListEmptiedWhileItemsRemoveThemselves",
                       [] {
                         auto* list = new ObjectList;
                         emptyWithSelfRemovingItems(list, [](Container* c) { c->removeAll(); });
                         EXPECT_TRUE(list->isEmpty());
                         list->release();
                       }},
        ReentrancyCase{"ListDestroyedWhileItemsRemoveThemselves",
                       [] {
                         // The callback gives back the only reference, so the items call remove on
                         // a container that is already being destroyed.
                         emptyWithSelfRemovingItems(new ObjectList, [](Container* c) { c->release(); });
                       }},
        ReentrancyCase{"ArrayEmptiedWhileItemsRemoveThemselves",
                       [] {
                         // A walk by rising index, with each removal closing its gap, would reach
                         // only the first and third of the four items and leave the counter at 2.
                         auto* array = new ObjectArray;
                         emptyWithSelfRemovingItems(array, [](Container* c) { c->removeAll(); });
                         EXPECT_TRUE(array->isEmpty());
                         array->release();
                       }},
        ReentrancyCase{"ArrayDestroyedWhileItemsRemoveThemselves",
                       [] {
                         emptyWithSelfRemovingItems(new ObjectArray, [](Container* c) { c->release(); });
                       }},
        ReentrancyCase{"BroadcastWhileAChildAddsASibling",
                       [] {
                         Log log;
                         auto* root = new Node("root", &log);
                         auto* a = new Node("a", &log);
                         root->addChild(a);
                         root->addChild(new Node("b", &log));
                         a->siblingWhenTold = new Node("late", &log);
                         Message* message = new Message("ping");
                         // Node a adds "late" during this call. b must still be told, late must
                         // not, and root itself gets no entry.
                         root->broadcast(nullptr, message->asMessage(), false);
                         EXPECT_EQ(log, (Log{"a:ping", "b:ping"})) << "the new child waits for the next broadcast";
                         log.clear();
                         // a's siblingWhenTold is null by now, so this round adds nothing and
                         // reaches the three children in order.
                         root->broadcast(nullptr, message->asMessage(), false);
                         EXPECT_EQ(log, (Log{"a:ping", "b:ping", "late:ping"}));
                         message->release();
                         root->release();
                       }},
        ReentrancyCase{"SignalWhileAnObserverReleasesItsLastReference",
                       [] {
                         Log log;
                         auto* subject = new Subject;
                         auto* a = new Listener("a", &log);
                         auto* b = new Listener("b", &log);
                         subject->addObserver(a);
                         subject->addObserver(b);
                         a->releaseWhenTold = true;  // a's only reference
                         // a logs s1 and is destroyed inside its own notify; the walk must still
                         // go on to b. From here on the pointer a is dangling.
                         subject->send("s1");
                         subject->send("s2");
                         EXPECT_EQ(log, (Log{"a:s1", "b:s1", "b:s2"}));
                         b->release();
                         subject->release();
                       }},
        ReentrancyCase{"SignalWhileAnObserverAddsAnother",
                       [] {
                         Log log;
                         auto* subject = new Subject;
                         auto* a = new Listener("a", &log);
                         auto* c = new Listener("c", &log);
                         subject->addObserver(a);
                         a->addWhenTold = c;
                         // c joins while s1 is being delivered to a, so its first message is s2.
                         subject->send("s1");
                         subject->send("s2");
                         EXPECT_EQ(log, (Log{"a:s1", "a:s2", "c:s2"}));
                         a->release();
                         c->release();
                         subject->release();
                       }},
        ReentrancyCase{"DispatchWhileATargetReleasesItsLastReference",
                       [] {
                         Log log;
                         auto* a = new Listener("a", &log);
                         auto* b = new Listener("b", &log);
                         a->releaseWhenTold = true;
                         post(a->asObserver(), new Message("first"));
                         post(b->asObserver(), new Message("first"));
                         post(a->asObserver(), new Message("second"));  // dropped when a goes
                         post(b->asObserver(), new Message("second"));
                         // Four messages are queued. Delivering a's first destroys a and drops its
                         // second, which leaves 1 + 2 = 3 delivered.
                         EXPECT_EQ(QELGetSignalHandler()->dispatch(), 3);
                         EXPECT_EQ(log, (Log{"a:first", "b:first", "b:second"}));
                         b->release();
                       }},
        ReentrancyCase{"DeferredSignalWhileAnObserverReleasesItsLastReference", [] {
                         Log log;
                         auto* subject = new Subject;
                         auto* a = new Listener("a", &log);
                         auto* b = new Listener("b", &log);
                         subject->addObserver(a);
                         subject->addObserver(b);
                         a->releaseWhenTold = true;
                         subject->deferSignal((new Message("later"))->asMessage());
                         // The count is of queued messages, not of observers told: one deferred
                         // signal gives 1, though both a and b log it.
                         EXPECT_EQ(QELGetSignalHandler()->dispatch(), 1);
                         EXPECT_EQ(log, (Log{"a:later", "b:later"}));
                         b->release();
                         subject->release();
                       }}));

}  // namespace
}  // namespace QEL
