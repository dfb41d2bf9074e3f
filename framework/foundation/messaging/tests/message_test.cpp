/*
 * Exercises Message: how it stores and owns its id and arguments, how it answers as IMessage, what
 * its script tables expose, and how a posted message travels through the signal handler to an
 * observer's notify. Ownership is checked by reading reference counts before and after a step, so
 * a missing or surplus reference shows up as a wrong number. The Script fixture gives its tests
 * one message with two arguments. The Posting fixture swaps the tick source for a virtual clock,
 * so that delays pass by adding to a counter instead of waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "foundation/messaging/message.h"
#include "foundation/text/string.h"
#include "qel/system.h"

namespace QEL {
namespace {

// Reads a count through the bare interface: retain raises it by one and release returns what
// remains after taking that one away, so the object ends up as it was.
uint32_t countOf(IUnknown* unknown) {
  unknown->retain();
  return unknown->release();
}

std::string textOf(const Variant& value) {
  String text;
  value.toString(text);
  return MutableCString::fromString(text).str();
}

// A message of another library: its id and arguments live and die with it,
// and its arguments only borrow what they point to.
class ForeignMessage final : public IMessage {
 public:
  explicit ForeignMessage(std::string messageId) : id(std::move(messageId)) {}

  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // The counts are constant because references do not govern the lifetime here; the test that
  // creates such a message deletes it itself.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  const char* getID() const override { return id.c_str(); }
  int getArgCount() const override { return static_cast<int>(args.size()); }
  // at() throws for an index outside the vector, and a negative index becomes a huge size_t, so a
  // reader that strays past the arguments fails the test instead of reading stray memory.
  const VariantRecord& getArg(int index) const override { return args.at(static_cast<size_t>(index)); }

  std::string id;
  std::vector<Variant> args;
};

// Script tests rely on the contents of this message: argument 0 is the integer 10, argument 1 the
// string "second", and the count is 2.
class Script : public ::testing::Test {
 protected:
  void TearDown() override { message->release(); }

  // Invokes a script method on the message with the arguments.
  bool invoke(Variant& result, const char* method, const Variant& argument) {
    // A script call is itself a Message: its id names the method and its argument 0 is the
    // method's parameter. The call is passed by reference, so the creation reference is given back
    // here once the result has been written.
    Message* call = new Message(method, argument);
    const bool handled = message->invokeMethod(result, *call);
    call->release();
    return handled;
  }

  Message* message = new Message("valueChanged", Variant().setInt(10), Variant().setString(String("second")));
};

TEST(MessageArguments, ConstructorsKeepTheirArgumentsAndNothingBeyond) {
  const Variant values[] = {Variant().setInt(1), Variant().setFloat(2.5), Variant().setString(String("three")),
                            Variant().setInt(4)};
  const Variant& a = values[0];
  const Variant& b = values[1];
  Message* made[] = {new Message("none"), new Message("one", a), new Message("two", a, b),
                     new Message("four", a, b, values[2], values[3])};
  // Runs parallel to `made`: entry m is the number of leading elements of `values` that message m
  // must hold, in the same order.
  const int expectedCounts[] = {0, 1, 2, 4};
  for (int m = 0; m < 4; ++m) {
    Message* message = made[m];
    const int count = expectedCounts[m];
    EXPECT_EQ(message->getArgCount(), count) << message->getID();
    for (int index = 0; index < count; ++index) {
      EXPECT_TRUE(message->getArg(index).isEqual(values[index])) << message->getID() << " " << index;
    }
    // Probes both sides of the valid range: one below it, the first index after the last argument,
    // the capacity and the lowest int. For the message "none" the count is 0, so index 0 itself
    // must come back empty.
    for (int index : {-1, count, Message::kMaxArguments, std::numeric_limits<int>::min()}) {
      EXPECT_EQ(message->getArg(index).valueType(), VariantRecord::kEmpty) << message->getID() << " " << index;
    }
    message->release();
  }
}

TEST(MessageArguments, ArgumentsAndIdOwnWhatTheSenderOnlyLent) {
  Object* payload = Object::createInstance();
  String text("lent");
  char id[] = "lentId";
  Message* message = new Message(MutableCString(id), Variant().setObject(payload->asUnknown(), false),
                                 Variant().setString(text, false));
  // One reference is the test's and the other the message's. The variant was passed with false, so
  // it held none of its own and the constructor had to take one.
  EXPECT_EQ(payload->getRetainCount(), 2u);
  EXPECT_EQ(countOf(text.object()), 2u);  // text and the message
  id[0] = 'X';  // the sender's buffer changes; the message keeps its copy
  EXPECT_STREQ(message->getID(), "lentId");
  EXPECT_TRUE(message->getArg(0).isOwning());
  EXPECT_TRUE(message->getArg(1).isOwning());

  // This drops the message's only reference, so its arguments go with it and both counts fall from
  // 2 back to 1.
  message->release();
  EXPECT_EQ(payload->getRetainCount(), 1u);
  EXPECT_EQ(countOf(text.object()), 1u);
  payload->release();
}

TEST(MessageArguments, CopyOfAnotherMessageOwnsTheFirstEightArguments) {
  Object* payload = Object::createInstance();
  String text("borrowed");
  auto* source = new ForeignMessage("progress");
  // Ten arguments are two more than a message can hold. Indexes 3 to 9 carry their own index as
  // value, so reading 7 at index 7 proves that the order was kept, and index 8 must be empty.
  source->args.resize(10);
  source->args[0].setObject(payload->asUnknown(), false);
  source->args[1].setString(text, false);
  source->args[2].setObject(payload->asUnknown(), true);  // owning: one more reference
  for (int index = 3; index < 10; ++index) {
    source->args[static_cast<size_t>(index)].setInt(index);
  }
  // The creation reference and the one of args[2] make 2; args[0] only borrows and adds nothing.
  EXPECT_EQ(payload->getRetainCount(), 2u);

  Message* copy = new Message(*source);
  EXPECT_EQ(copy->getArgCount(), Message::kMaxArguments);
  EXPECT_EQ(copy->getArg(7).intValue, 7);
  EXPECT_EQ(copy->getArg(8).valueType(), VariantRecord::kEmpty);
  EXPECT_EQ(payload->getRetainCount(), 4u) << "both object arguments hold a reference of the copy's own";

  // The source goes away with its id text; the copy keeps working.
  delete source;
  // Deleting the source gives back the single reference of args[2], so 4 becomes 3: the test's own
  // and the two of the copy.
  EXPECT_EQ(payload->getRetainCount(), 3u);
  EXPECT_STREQ(copy->getID(), "progress");
  EXPECT_EQ(textOf(copy->getArg(1)), "borrowed");

  Message* clone = static_cast<Message*>(copy->clone());
  // The clone takes references separately from the copy, 3 + 2 = 5. Releasing the copy then leaves
  // 3, and releasing the clone leaves the test's own.
  EXPECT_EQ(payload->getRetainCount(), 5u);
  copy->release();
  EXPECT_STREQ(clone->getID(), "progress");
  EXPECT_EQ(clone->getArgCount(), Message::kMaxArguments);
  EXPECT_EQ(clone->getArg(0).object, payload->asUnknown());
  clone->release();
  EXPECT_EQ(payload->getRetainCount(), 1u);
  payload->release();
}

TEST(MessageArguments, CopyOfAMessageWithANegativeCountHasNone) {
  class Broken final : public IMessage {
   public:
    tresult queryInterface(const UID&, void** obj) override {
      *obj = nullptr;
      return kNoInterface;
    }
    uint32_t retain() override { return 1; }
    uint32_t release() override { return 1; }
    const char* getID() const override { return nullptr; }
    int getArgCount() const override { return -3; }
    const VariantRecord& getArg(int) const override { return empty; }
    VariantRecord empty;
  } broken;
  // The source reports -3 arguments and a null id. The copy has to turn these into a count of 0
  // and an empty text, so that its readers meet neither a negative count nor a null pointer.
  Message* copy = new Message(broken);
  EXPECT_EQ(copy->getArgCount(), 0);
  EXPECT_STREQ(copy->getID(), "");
  copy->release();
}

TEST(MessageInterfaces, IMessageSharesTheObjectCount) {
  Message* message = new Message("ping");
  void* answered = nullptr;
  ASSERT_EQ(message->queryInterface(IMessage::iid, &answered), kResultOk);
  // Both sides are compared as void* after the cast to IMessage, because an interface may sit at a
  // different address than the object that implements it.
  EXPECT_EQ(answered, static_cast<void*>(message->asMessage()));
  EXPECT_EQ(message->getRetainCount(), 2u);
  void* unknown = nullptr;
  // Asking the IMessage pointer for IUnknown must lead back to the same identity pointer the
  // object gives itself. The answer carries a reference, which is released right after the
  // comparison.
  ASSERT_EQ(static_cast<IMessage*>(answered)->queryInterface(kIUnknownUID, &unknown), kResultOk);
  EXPECT_EQ(unknown, static_cast<void*>(message->asUnknown()));
  static_cast<IUnknown*>(unknown)->release();
  // The release goes through the interface but returns the object's own count, 2 - 1 = 1, which
  // shows that there is one counter and not two.
  EXPECT_EQ(static_cast<IMessage*>(answered)->release(), 1u);
  EXPECT_EQ(castObject<Message>(message->asUnknown()), message);
  message->release();
}

TEST(MessageIds, ComparedByTextNotByAddress) {
  char first[] = "changed";
  char second[] = "changed";
  Message* message = new Message(MutableCString(first));
  // This compares pointers, not texts: it makes sure that the match on the next line cannot come
  // from equal addresses.
  EXPECT_NE(message->getID(), static_cast<const char*>(second));
  EXPECT_TRUE(isMessageID(*message, MutableCString(second)));
  EXPECT_TRUE(isMessageName(*message, "changed"));
  EXPECT_FALSE(isMessageName(*message, "Changed"));
  EXPECT_FALSE(isMessageName(*message, "changedX"));
  EXPECT_FALSE(isMessageName(*message, nullptr));
  message->release();

  // An object made by the meta class has no id and no arguments. Its id reads as empty text, and a
  // null name counts as empty too, so both match here although null did not match "changed".
  auto* unnamed = static_cast<Message*>(Message::metaClass.createObject());
  ASSERT_NE(unnamed, nullptr);
  EXPECT_TRUE(isMessageName(*unnamed, ""));
  EXPECT_TRUE(isMessageName(*unnamed, nullptr));
  EXPECT_EQ(unnamed->getArgCount(), 0);
  unnamed->release();
}

TEST(MessageArgumentRecord, IsAnAbstractChildOfObject) {
  EXPECT_EQ(MessageArgument::metaClass.getParentClass(), &Object::metaClass);
  // The meta class of an abstract class has nothing to construct and answers with null.
  EXPECT_EQ(MessageArgument::metaClass.createObject(), nullptr);
  EXPECT_STREQ(MessageArgument::metaClass.getClassName(), "MessageArgument");
  EXPECT_EQ(Message::metaClass.getParentClass(), &Object::metaClass);
}

class RowCollector : public IPropertyCollector {
 public:
  // Copies each row into a string and a number, so that a whole table can be compared by value in
  // one step, order included.
  void addPropertyRow(const PropertyRow& row) override { rows.push_back({row.name, row.typeCode}); }
  std::vector<std::pair<std::string, int32_t>> rows;
};

TEST_F(Script, ReflectionTablesNameTheFourMembers) {
  RowCollector collector;
  EXPECT_TRUE(message->getPropertyNames(collector));
  const std::vector<std::pair<std::string, int32_t>> expected = {{"id", 0x301}, {"argCount", 0x10101}};
  EXPECT_EQ(collector.rows, expected);

  const MethodRow* methods = Message::metaClass.getMethodTable();
  ASSERT_NE(methods, nullptr);
  EXPECT_STREQ(methods[0].name, "getArg");
  EXPECT_STREQ(methods[0].arguments, "index: int");
  EXPECT_STREQ(methods[0].returnType, "variant");
  EXPECT_STREQ(methods[1].name, "getArgCount");
  EXPECT_STREQ(methods[1].returnType, "int");
  // The method table carries no count; the row with a null name marks its end, and a reader must
  // stop there.
  EXPECT_EQ(methods[2].name, nullptr);
}

TEST_F(Script, PropertiesReadAndWriteTheIdAndCount) {
  Variant value;
  ASSERT_TRUE(message->getProperty(value, "id"));
  EXPECT_TRUE(value.isOwning());
  EXPECT_EQ(textOf(value), "valueChanged");
  ASSERT_TRUE(message->getProperty(value, "argCount"));
  EXPECT_EQ(value.valueType(), VariantRecord::kInt);
  EXPECT_EQ(value.intValue, 2);
  // Property names are case-sensitive, and a method name is not a property.
  EXPECT_FALSE(message->getProperty(value, "ID"));
  EXPECT_FALSE(message->getProperty(value, "getArg"));

  EXPECT_TRUE(message->setProperty("id", Variant().setString(String("renamed"))));
  EXPECT_STREQ(message->getID(), "renamed");
  EXPECT_TRUE(message->setProperty("id", Variant().setInt(5))) << "a value that is not a string empties the id";
  EXPECT_STREQ(message->getID(), "");
  // The count can be read but not written: the call reports false and the two arguments stay in
  // place.
  EXPECT_FALSE(message->setProperty("argCount", Variant().setInt(7)));
  EXPECT_EQ(message->getArgCount(), 2);
  EXPECT_FALSE(message->setProperty("other", Variant().setInt(7)));
}

TEST_F(Script, GetArgReadsItsIndexLikeAnInteger) {
  struct Case {
    const char* label;
    Variant index;
    int selected;  // -1: empty result
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The index is turned into an integer first and then checked against the count of 2. The
  // wrapping case is 4294967297, whose low 32 bits are 1: narrowing it before the range check
  // would wrongly select argument 1.
  const Case cases[] = {
      {"int 1", Variant().setInt(1), 1},
      {"int 0", Variant().setInt(0), 0},
      {"double 1.9 truncates", Variant().setFloat(1.9), 1},
      {"double -0.7 truncates to 0", Variant().setFloat(-0.7), 0},
      {"string reads as 0", Variant().setString(String("1")), 0},
      {"empty reads as 0", Variant(), 0},
      {"int past the count", Variant().setInt(2), -1},
      {"negative int", Variant().setInt(-1), -1},
      {"int that wraps to 1 in 32 bits", Variant().setInt((int64_t(1) << 32) + 1), -1},
      {"huge double", Variant().setFloat(1e300), -1},
      {"NaN", Variant().setFloat(nan), -1},
  };
  for (const Case& c : cases) {
    // The result starts as 99, so an empty result proves that the call wrote it and did not just
    // leave it alone.
    Variant result = Variant().setInt(99);
    // True means that the method is known, not that the index was valid; an index out of range
    // still counts as handled and yields an empty value.
    ASSERT_TRUE(invoke(result, "getArg", c.index)) << c.label;
    if (c.selected < 0) {
      EXPECT_EQ(result.valueType(), VariantRecord::kEmpty) << c.label;
    } else {
      EXPECT_TRUE(result.isEqual(message->getArg(c.selected))) << c.label;
    }
  }

  Variant count;
  ASSERT_TRUE(invoke(count, "getArgCount", Variant()));
  EXPECT_EQ(count.intValue, 2);
  Variant untouched;
  EXPECT_FALSE(invoke(untouched, "getarg", Variant().setInt(0)));
  EXPECT_FALSE(invoke(untouched, "id", Variant()));
}

// Counts the messages it is told and remembers the last one's id and argument.
class Receiver : public Object {
 public:
  void notify(ISubject* subject, IMessage* message) override {
    lastSubject = subject;
    lastId = message->getID();
    // Reads intValue without looking at the type, so a test that checks lastArgument must post an
    // integer first; -1 stands for a message without arguments.
    lastArgument = message->getArgCount() > 0 ? message->getArg(0).intValue : -1;
    notifiedOnThread = std::this_thread::get_id();
    ++received;
  }
  // Starts as a pointer that is not null, so that finding null later proves notify really stored
  // it.
  ISubject* lastSubject = reinterpret_cast<ISubject*>(1);
  std::string lastId;
  int64_t lastArgument = 0;
  std::thread::id notifiedOnThread;
  int received = 0;

 protected:
  ~Receiver() override { forgetSignals(); }
};

// Atomic because a test posts from a second thread, where the clock may be read as well.
std::atomic<int64_t> virtualNow{0};
int64_t readVirtualClock(void*) { return virtualNow.load(); }

class Posting : public ::testing::Test {
 protected:
  void SetUp() override {
    virtualNow = 5000;
    QELSetTickFunction(readVirtualClock, nullptr);
    // Empties the queue of anything left by earlier tests, so that the dispatch counts below start
    // from zero.
    handler->dispatch();
  }
  void TearDown() override {
    receiver->release();
    // Runs after the receiver is released and before the tick source is reset, so that leftovers
    // are handled while the virtual clock is still in place.
    handler->dispatch();
    QELSetTickFunction(nullptr, nullptr);
  }

  ISignalHandler* handler = QELGetSignalHandler();
  Receiver* receiver = new Receiver;
};

TEST_F(Posting, MessagePostedFromAnotherThreadReachesNotifyOnDispatch) {
  Object* payload = Object::createInstance();
  std::thread worker([&] {
    // post takes over the message's creation reference, which is why neither thread releases it.
    post(receiver->asObserver(), new Message("workDone", Variant().setInt(42),
                                             Variant().setObject(payload->asUnknown(), false)));
  });
  worker.join();
  EXPECT_EQ(receiver->received, 0) << "nothing is delivered before the main thread dispatches";
  // The waiting message holds the second reference, although the payload was only lent to it.
  EXPECT_EQ(payload->getRetainCount(), 2u);

  EXPECT_EQ(handler->dispatch(), 1);
  EXPECT_EQ(receiver->received, 1);
  EXPECT_EQ(receiver->lastId, "workDone");
  EXPECT_EQ(receiver->lastArgument, 42);
  EXPECT_EQ(receiver->lastSubject, nullptr);
  EXPECT_EQ(receiver->notifiedOnThread, std::this_thread::get_id());
  EXPECT_EQ(payload->getRetainCount(), 1u) << "the handler released the message after delivery";
  payload->release();
}

TEST_F(Posting, DelayAndIdArgumentsReachTheQueue) {
  // The message falls due at 5000 + 1000 = 6000. At 5999 dispatch delivers nothing, and at exactly
  // 6000 it delivers, so the limit itself counts as due.
  post(receiver->asObserver(), 1000, "later", Variant().setInt(7), Variant().setInt(8));
  EXPECT_EQ(handler->millisecondsUntilNextPost(), 1000);
  virtualNow += 999;
  EXPECT_EQ(handler->dispatch(), 0);
  virtualNow += 1;
  EXPECT_EQ(handler->dispatch(), 1);
  EXPECT_EQ(receiver->lastId, "later");
  EXPECT_EQ(receiver->lastArgument, 7);
}

TEST_F(Posting, NullTargetReleasesTheMessage) {
  Object* payload = Object::createInstance();
  // Even without a target, post consumes the message; otherwise the payload's count would stay at
  // 2. A null message queues nothing, so the dispatch below finds no work.
  post(nullptr, new Message("lost", Variant().setObject(payload->asUnknown(), false)));
  post(receiver->asObserver(), nullptr);
  EXPECT_EQ(payload->getRetainCount(), 1u);
  EXPECT_EQ(handler->dispatch(), 0);
  payload->release();
}

}  // namespace
}  // namespace QEL
