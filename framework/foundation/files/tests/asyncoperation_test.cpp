// AsyncOperation: when the completion handler runs, what a clone and a
// result copy share, progress through a chain of operations, and state
// changes posted from another thread.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "foundation/files/asyncoperation.h"
#include "foundation/messaging/message.h"
#include "foundation/object/refcounted.h"
#include "foundation/text/string.h"
#include "qel/system.h"

namespace QEL {
namespace {

// Records every call: the operation's state at the time and the thread.
class RecordingHandler final : public RefCounted, public IAsyncCompletionHandler {
 public:
  // Answers no IAsyncOperation, which the chain test needs: there this object stands for a handler
  // that has no progress to give.
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == iid || interfaceId == kIUnknownUID) {
      *obj = static_cast<IAsyncCompletionHandler*>(this);
      retain();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // Both bases declare retain and release; these overrides lead them to the single count in
  // RefCounted.
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  void onCompletion(IAsyncOperation* operation) override {
    states.push_back(operation->getState());
    operations.push_back(operation);
    threads.push_back(std::this_thread::get_id());
    if (dropOnCompletion != nullptr) {
      // The member is cleared before the release, so that a further call cannot release the same
      // object twice. The records above are made first, since the operation may be on its last
      // reference here.
      std::exchange(dropOnCompletion, nullptr)->release();
    }
  }

  std::vector<int> states;
  // Plain pointers without references: good for comparing addresses, not for calls once the
  // operation may be gone.
  std::vector<IAsyncOperation*> operations;
  std::vector<std::thread::id> threads;
  Object* dropOnCompletion = nullptr;  // released from inside the call

 protected:
  ~RecordingHandler() override = default;
};

// An operation that waits for another one, as continuations do: it is the
// awaited operation's completion handler.
class Continuation final : public AsyncOperation, public IAsyncCompletionHandler {
 public:
  // Adds the handler interface and leaves the rest to AsyncOperation. A handler pointer can thus
  // be asked for its operation side, which is how one operation can find the next in a chain.
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IAsyncCompletionHandler::iid) {
      *obj = static_cast<IAsyncCompletionHandler*>(this);
      retain();
      return kResultOk;
    }
    return AsyncOperation::queryInterface(interfaceId, obj);
  }
  uint32_t retain() override { return AsyncOperation::retain(); }
  uint32_t release() override { return AsyncOperation::release(); }
  // Empty on purpose: the tests use a continuation for its place in the chain, not for what it
  // does on completion.
  void onCompletion(IAsyncOperation*) override {}

 protected:
  ~Continuation() override = default;
};

// Counts destruction, so that a test sees when the last reference went.
class WatchedOperation final : public AsyncOperation {
 public:
  // The flag is written by the destructor, so it must outlive the operation; the tests keep it in
  // a local variable.
  explicit WatchedOperation(bool* destroyed) : destroyed_(destroyed) {}

 protected:
  ~WatchedOperation() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

// googletest builds a new fixture object for every test, so each one starts with a fresh operation
// in state 0 and an empty handler. The references from creation belong to the fixture; a test must
// not release these two itself.
class AsyncOperationTest : public testing::Test {
 protected:
  void TearDown() override {
    operation->release();
    handler->release();
  }

  AsyncOperation* operation = new AsyncOperation;
  RecordingHandler* handler = new RecordingHandler;
};

// Goes through 1, 2, 2, 3 and expects calls for the first 2 and for the 3: one finished state
// following another is still a change, a repeated one is not.
TEST_F(AsyncOperationTest, HandlerRunsOncePerChangeIntoAFinishedState) {
  operation->setCompletionHandler(handler);
  EXPECT_EQ(operation->getState(), 0);
  operation->setState(1);
  EXPECT_TRUE(handler->states.empty()) << "1 is not finished";
  operation->setState(2);
  operation->setState(2);
  EXPECT_EQ(handler->states, (std::vector<int>{2})) << "the same state again is no change";
  operation->setState(3);
  EXPECT_EQ(handler->states, (std::vector<int>{2, 3}));
  ASSERT_EQ(handler->operations.size(), 2u);
  EXPECT_EQ(handler->operations[0], operation->asOperation());
}

// A handler that arrives late must not miss the completion, so setting it on a finished operation
// calls it immediately. The second half uses an operation in state 1, where neither setting nor
// removing the handler makes a call.
TEST_F(AsyncOperationTest, HandlerSetAfterFinishingRunsAtOnce) {
  operation->setState(2);
  operation->setCompletionHandler(handler);
  EXPECT_EQ(handler->states, (std::vector<int>{2}));
  EXPECT_EQ(handler->operations.front(), operation->asOperation());

  // Before finishing, setting a handler only stores it.
  AsyncOperation* running = new AsyncOperation;
  running->setState(1);
  running->setCompletionHandler(handler);
  EXPECT_EQ(handler->states.size(), 1u);
  running->setCompletionHandler(nullptr);
  running->setState(2);
  EXPECT_EQ(handler->states.size(), 1u) << "a removed handler is not called";
  running->release();
}

TEST_F(AsyncOperationTest, CancelSetsStateFourAndCallsTheHandler) {
  operation->setCompletionHandler(handler);
  operation->setState(1);
  operation->cancel();
  EXPECT_EQ(operation->getState(), AsyncOperation::kCanceled);
  EXPECT_EQ(handler->states, (std::vector<int>{4}));
}

// The handler releases the operation's sole reference while setState is still running. setState
// therefore has to keep the object alive until the handler returns, and the test must not touch
// watched afterwards. The final count of 1 is the fixture's own reference to the handler.
TEST_F(AsyncOperationTest, HandlerMayDropTheLastReferenceToTheOperation) {
  bool destroyed = false;
  auto* watched = new WatchedOperation(&destroyed);
  watched->setCompletionHandler(handler);
  handler->dropOnCompletion = watched;  // the only reference
  watched->setState(2);
  EXPECT_TRUE(destroyed) << "freed once the handler call returned";
  EXPECT_EQ(handler->states, (std::vector<int>{2}));
  EXPECT_EQ(handler->getRetainCount(), 1u) << "the operation let its handler go";
}

TEST_F(AsyncOperationTest, ResultCopiesAndClonesHoldReferencesOfTheirOwn) {
  Object* payload = Object::createInstance();
  Variant value;
  // Passing false makes the Variant a mere borrower that adds no reference. The count of 2 below
  // is thus one from creation and one taken by setResult.
  value.setObject(payload->asUnknown(), false);
  operation->setResult(value);
  EXPECT_EQ(payload->getRetainCount(), 2u) << "a borrowed value is held with a reference of its own";
  {
    Variant copy;
    operation->getResult(copy);
    EXPECT_EQ(copy.object, payload->asUnknown());
    EXPECT_TRUE(copy.isOwning());
    // Creation, the operation's result and copy make 3; the end of the block takes copy's share
    // away again.
    EXPECT_EQ(payload->getRetainCount(), 3u);
  }
  Object* progress = Object::createInstance();
  operation->setProgress(progress->asUnknown());
  operation->setCompletionHandler(handler);
  // 7 counts as finished too, so the handler runs once here. The size check after cloning relies
  // on that single record.
  operation->setState(7);

  auto* copy = static_cast<AsyncOperation*>(operation->clone());
  EXPECT_EQ(copy->getState(), 7);
  EXPECT_EQ(copy->getProgress(), progress->asUnknown());
  // The three counts of 3 add up alike: creation, the original operation and the clone. Releasing
  // the clone brings each back to 2.
  EXPECT_EQ(payload->getRetainCount(), 3u);
  EXPECT_EQ(progress->getRetainCount(), 3u);
  EXPECT_EQ(handler->getRetainCount(), 3u);
  EXPECT_EQ(handler->states.size(), 1u) << "cloning calls no handler";
  copy->release();
  EXPECT_EQ(payload->getRetainCount(), 2u);
  EXPECT_EQ(progress->getRetainCount(), 2u);
  EXPECT_EQ(handler->getRetainCount(), 2u);

  EXPECT_EQ(operation->clearResult(), kResultOk);
  // Only the reference from creation is left; value is still in scope but merely borrows the
  // payload.
  EXPECT_EQ(payload->getRetainCount(), 1u);
  Variant cleared;
  operation->getResult(cleared);
  EXPECT_EQ(cleared.valueType(), VariantRecord::kEmpty);
  payload->release();
  progress->release();
}

// Both identifiers must lead to the same interface pointer, and each successful query adds a
// reference that the loop gives back.
TEST_F(AsyncOperationTest, AnsweredUnderBothIdentifiers) {
  for (const UID& id : {IAsyncOperation::iid, IAsyncOperation::kAlternateUID}) {
    IAsyncOperation* answered = nullptr;
    ASSERT_EQ(operation->queryInterface(id, reinterpret_cast<void**>(&answered)), kResultOk);
    EXPECT_EQ(answered, operation->asOperation());
    answered->release();
  }
  EXPECT_EQ(castObject<AsyncOperation>(operation->asOperation()), operation);
  EXPECT_STREQ(operation->getTypeInfo().getClassName(), "AsyncOperation");
}

TEST_F(AsyncOperationTest, ProgressOfAChainIsTheInnermostOne) {
  EXPECT_EQ(operation->getProgress(), nullptr);
  operation->setCompletionHandler(handler);
  EXPECT_EQ(operation->getProgress(), nullptr) << "a handler that is no operation has no progress";

  auto* continuation = new Continuation;
  auto* outer = new Continuation;
  // Builds operation, continuation, outer, each the completion handler of the one before. Only
  // outer is given progress, so a correct answer from operation has to travel two steps.
  continuation->setCompletionHandler(outer);
  operation->setCompletionHandler(continuation);
  Object* progress = Object::createInstance();
  outer->setProgress(progress->asUnknown());
  EXPECT_EQ(operation->getProgress(), progress->asUnknown());
  EXPECT_EQ(continuation->getProgress(), progress->asUnknown());

  Object* own = Object::createInstance();
  operation->setProgress(own->asUnknown());
  EXPECT_EQ(operation->getProgress(), own->asUnknown()) << "its own progress comes first";
  // Clearing the operation's own progress drops its reference, hence the count of 1, and lets the
  // chain's progress show through again.
  operation->setProgress(nullptr);
  EXPECT_EQ(own->getRetainCount(), 1u);

  // Handlers that lead back round answer no progress rather than recursing.
  outer->setProgress(nullptr);
  // continuation and outer now point at each other, with no progress anywhere. getProgress has to
  // notice the circle and end with null.
  outer->setCompletionHandler(continuation);
  EXPECT_EQ(operation->getProgress(), nullptr);
  // Breaks the circle. Operations hold references to their handlers, so the two would otherwise
  // keep each other alive after the releases below.
  outer->setCompletionHandler(nullptr);

  operation->setCompletionHandler(nullptr);
  continuation->release();
  outer->release();
  progress->release();
  own->release();
}

class AsyncOperationPosting : public AsyncOperationTest {
 protected:
  // Empties the queue of whatever earlier tests left in it, as the tests here expect dispatch to
  // deliver exactly one message.
  void SetUp() override { signals->dispatch(); }
  void TearDown() override {
    // Leftover messages are delivered while the fixture still holds the operation and the handler.
    signals->dispatch();
    AsyncOperationTest::TearDown();
  }

  ISignalHandler* signals = QELGetSignalHandler();
};

TEST_F(AsyncOperationPosting, StatePostedFromAWorkerChangesOnDispatch) {
  operation->setCompletionHandler(handler);
  std::thread worker([this] { operation->postState(2); });
  // Joined before the checks, so that the post has certainly happened and an unchanged state shows
  // that posting alone does nothing.
  worker.join();
  EXPECT_EQ(operation->getState(), 0) << "nothing changes before the main thread dispatches";
  EXPECT_TRUE(handler->states.empty());

  EXPECT_EQ(signals->dispatch(), 1);
  EXPECT_EQ(operation->getState(), 2);
  EXPECT_EQ(handler->states, (std::vector<int>{2}));
  ASSERT_EQ(handler->threads.size(), 1u);
  // The handler must run on the thread that dispatches, not on the worker that posted.
  EXPECT_EQ(handler->threads[0], std::this_thread::get_id());
}

TEST_F(AsyncOperationPosting, PostedStateKeepsTheOperationUntilDelivered) {
  bool destroyed = false;
  auto* watched = new WatchedOperation(&destroyed);
  watched->setCompletionHandler(handler);
  watched->postState(3);
  // After this the queued message has the last reference. Dispatching delivers state 3 to the
  // handler and then lets the operation go.
  watched->release();
  EXPECT_FALSE(destroyed) << "the queued message holds the operation";
  EXPECT_EQ(signals->dispatch(), 1);
  EXPECT_EQ(handler->states, (std::vector<int>{3}));
  EXPECT_TRUE(destroyed);
}

// Sends setState messages with different argument types and checks the resulting number. The
// fractional cases tell truncation from rounding: 2.9 gives 2, where rounding would give 3, and
// -1.7 gives -1, where rounding down would give -2.
TEST_F(AsyncOperationPosting, SetStateMessageArguments) {
  struct Case {
    const char* name;
    Variant argument;
    int state;
  };
  std::vector<Case> cases(5);
  cases[0] = {"integer", Variant(), 3};
  cases[0].argument.setInt(3);
  cases[1] = {"double truncated", Variant(), 2};
  cases[1].argument.setFloat(2.9);
  cases[2] = {"text gives 0", Variant(), 0};
  cases[2].argument.setString(String("5"));
  // 1e300 does not fit an int, and converting such a double directly is undefined in C++, so the
  // largest int, 2147483647, is expected.
  cases[3] = {"huge double clamped", Variant(), 2147483647};
  cases[3].argument.setFloat(1e300);
  cases[4] = {"negative double truncated toward 0", Variant(), -1};
  cases[4].argument.setFloat(-1.7);
  for (const Case& c : cases) {
    // No case expects 1, so starting from it each time shows that the message itself set the
    // state, not the case before.
    operation->setState(1);
    auto* message = new Message("setState", c.argument);
    operation->notify(nullptr, message->asMessage());
    message->release();
    EXPECT_EQ(operation->getState(), c.state) << c.name;
  }
  // The argument 2 would be a valid new state, so a state that stays 1 proves that the message's
  // name is checked.
  auto* other = new Message("somethingElse", Variant().setInt(2));
  operation->setState(1);
  operation->notify(nullptr, other->asMessage());
  EXPECT_EQ(operation->getState(), 1);
  other->release();
}

}  // namespace
}  // namespace QEL
