// The process-wide command table: handlers and the requests offered to
// them, and the listed commands. Every test removes the handlers it adds and
// lists commands under categories of its own, since the table outlives it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qel/commands.h"
#include "qel/plugins.h"
#include "qel/text.h"

namespace QEL {
namespace {

// Tests the process-wide command table in two halves: how it offers a request to its handlers, and
// how it lists registered commands. A fake handler writes its label to a shared journal and can
// run a callback in the middle of a call, which lets tests add, remove or release handlers while
// the table is walking them. A fake string exposes its reference count, so tests can see when the
// table takes or gives up a display string. The fixture removes and releases the handlers added
// through it, while registered commands stay listed until the process ends.
struct ReceivedRequest {
  std::string category;
  std::string name;
  IUnknown* invoker;
  uint32_t flags;
};

// Answers as told and records what it was given. Counts its own references
// so that a test can drop its last one while a command runs.
class FakeHandler final : public ICommandHandler {
 public:
  // The journal is shared by all handlers of a test, so its order is the order in which they were
  // asked. The answer is fixed and decides whether the walk ends at this handler.
  FakeHandler(std::string label, std::vector<std::string>& journal, bool answer)
      : label_(std::move(label)), journal_(journal), answer_(answer) {}

  tresult queryInterface(const UID& /*iid*/, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return ++count_; }
  uint32_t release() override {
    // Kept in a local because the object may be gone by the time the value is returned.
    const uint32_t remaining = --count_;
    if (remaining == 0) {
      delete this;
    }
    return remaining;
  }

  bool checkCommandCategory(const CommandMsg& /*msg*/) override { return true; }

  bool interpretCommand(const CommandMsg& msg) override {
    inside_ = true;
    // Recorded before the callback runs, so the journal keeps the order of the calls even when the
    // callback changes the list of handlers.
    journal_.push_back(label_);
    received.push_back({msg.categoryText(), msg.nameText(), msg.invoker, msg.flags});
    if (duringCall) {
      duringCall(*this);
    }
    // Touches the object after the callback, which may have dropped the test's last reference. The
    // caller therefore has to hold a reference until interpretCommand has returned.
    inside_ = false;
    return answer_;
  }

  std::function<void(FakeHandler&)> duringCall;
  std::vector<ReceivedRequest> received;
  // Points to a flag outside the handler, since the handler cannot be read any more once its
  // destructor has run.
  bool* endedInsideCall = nullptr;

 private:
  ~FakeHandler() {
    if (endedInsideCall != nullptr) {
      *endedInsideCall = inside_;
    }
  }

  std::string label_;
  std::vector<std::string>& journal_;
  bool answer_;
  bool inside_ = false;
  // Starts at one for whoever made the handler, so each new needs one release().
  uint32_t count_ = 1;
};

class CommandTableHandlers : public ::testing::Test {
 protected:
  // Removing comes before releasing, so the table never lists a handler that the fixture has given
  // up. A handler the test has already removed gives kResultFalse here, which does no harm.
  void TearDown() override {
    for (FakeHandler* handler : added_) {
      table->removeHandler(handler);
      handler->release();
    }
  }

  // Added to the table; the fixture keeps one reference.
  FakeHandler* add(const char* label, bool answer) {
    // The first reference stays with the fixture, so a test may remove the handler and still read
    // what it received.
    auto* handler = new FakeHandler(label, journal, answer);
    EXPECT_EQ(table->addHandler(handler), kResultOk);
    added_.push_back(handler);
    return handler;
  }

  ICommandTable* table = QELGetCommandTable();
  std::vector<std::string> journal;

 private:
  std::vector<FakeHandler*> added_;
};

TEST_F(CommandTableHandlers, AddAndRemoveAnswers) {
  FakeHandler* handler = add("a", true);
  EXPECT_EQ(table->addHandler(handler), kResultFalse);
  EXPECT_EQ(table->addHandler(nullptr), kInvalidArgument);
  EXPECT_EQ(table->removeHandler(handler), kResultOk);
  // The second removal finds nothing and answers kResultFalse, as does removing null; adding null
  // is kInvalidArgument instead.
  EXPECT_EQ(table->removeHandler(handler), kResultFalse);
  EXPECT_EQ(table->removeHandler(nullptr), kResultFalse);

  // Added twice, it is still asked once, and one removal takes it away.
  EXPECT_EQ(table->addHandler(handler), kResultOk);
  EXPECT_EQ(table->addHandler(handler), kResultFalse);
  EXPECT_TRUE(table->interpretCommand(CommandMsg{"File", "Quit"}, true));
  EXPECT_EQ(journal, std::vector<std::string>{"a"});
  EXPECT_EQ(table->removeHandler(handler), kResultOk);
  // With the one entry removed nobody is left to take the command, although the handler was
  // offered twice.
  EXPECT_FALSE(table->interpretCommand(CommandMsg{"File", "Quit"}, true));
}

TEST_F(CommandTableHandlers, RunAndCheckReportWhetherAHandlerTookTheCommand) {
  const CommandMsg quit{"File", "Quit"};
  EXPECT_FALSE(table->interpretCommand(quit, true)) << "no handler";
  EXPECT_FALSE(table->interpretCommand(quit, false)) << "no handler";

  add("declines", false);
  EXPECT_FALSE(table->interpretCommand(quit, true));
  EXPECT_FALSE(table->interpretCommand(quit, false));

  // The added handler is the newest and takes the command itself, so the answer is true for a run
  // and for a check.
  add("takes", true);
  EXPECT_TRUE(table->interpretCommand(quit, true));
  EXPECT_TRUE(table->interpretCommand(quit, false));
}

TEST_F(CommandTableHandlers, RequestPassesUnchangedExceptThatACheckIsCheckOnly) {
  FakeHandler* handler = add("a", true);
  // Stands in as a mere object pointer: it is never added to the table, so it is not asked and
  // writes nothing to the journal.
  auto* invoker = new FakeHandler("invoker", journal, false);
  constexpr uint32_t kOtherBit = 0x10;
  table->interpretCommand(CommandMsg{"Edit", "Undo", invoker, kOtherBit}, true);
  // A false second argument asks for a check, and the table adds kCheckOnly to the caller's flags
  // and leaves the other bit in place. The first request, a real run, arrives with 0x10 as it was
  // given.
  table->interpretCommand(CommandMsg{"Edit", "Undo", invoker, kOtherBit}, false);
  table->interpretCommand(CommandMsg{"Edit", "Undo", invoker, kOtherBit | CommandMsg::kCheckOnly}, true);
  // A message without texts is still offered to handlers, whose categoryText() and nameText() read
  // as empty and not as null.
  table->interpretCommand(CommandMsg{nullptr, nullptr}, true);

  ASSERT_EQ(handler->received.size(), 4u);
  EXPECT_EQ(handler->received[0].category, "Edit");
  EXPECT_EQ(handler->received[0].name, "Undo");
  EXPECT_EQ(handler->received[0].invoker, invoker);
  EXPECT_EQ(handler->received[0].flags, kOtherBit);
  EXPECT_EQ(handler->received[1].flags, kOtherBit | CommandMsg::kCheckOnly);
  EXPECT_EQ(handler->received[1].invoker, invoker);
  EXPECT_EQ(handler->received[2].flags, kOtherBit | CommandMsg::kCheckOnly) << "a caller's check stays a check";
  EXPECT_EQ(handler->received[3].category, "");
  EXPECT_EQ(handler->received[3].name, "");
  invoker->release();
}

TEST_F(CommandTableHandlers, NewestHandlerFirstAndTheFirstThatTakesItEndsTheWalk) {
  add("oldest", true);
  add("middle", true);
  add("newest", false);
  EXPECT_TRUE(table->interpretCommand(CommandMsg{"File", "Save"}, true));
  // The newest is asked first and declines, the middle one takes the command, and the oldest is
  // not asked although it would have taken it.
  EXPECT_EQ(journal, (std::vector<std::string>{"newest", "middle"}));
}

TEST_F(CommandTableHandlers, HandlerRemovedByAnotherDuringTheWalkIsNotAsked) {
  add("oldest", false);
  FakeHandler* middle = add("middle", true);
  FakeHandler* newest = add("newest", false);
  // The middle handler would have answered true, so the false result and the journal both show
  // that it was skipped and that the walk went on to the oldest.
  newest->duringCall = [this, middle](FakeHandler&) { table->removeHandler(middle); };
  EXPECT_FALSE(table->interpretCommand(CommandMsg{"File", "Close"}, true));
  EXPECT_EQ(journal, (std::vector<std::string>{"newest", "oldest"}));
}

TEST_F(CommandTableHandlers, HandlerAddedDuringTheWalkWaitsForTheNextRequest) {
  FakeHandler* late = nullptr;
  FakeHandler* first = add("first", false);
  // Adds the second handler during the first walk and, thanks to the null check, no more than
  // once. It goes through the fixture, which cleans it up like the others.
  first->duringCall = [this, &late](FakeHandler&) {
    if (late == nullptr) {
      late = add("late", true);
    }
  };
  EXPECT_FALSE(table->interpretCommand(CommandMsg{"File", "New"}, true));
  // The late handler is now the newest, is asked before the first one and takes the command. That
  // is why the journal holds "first" once, from the first walk.
  EXPECT_TRUE(table->interpretCommand(CommandMsg{"File", "New"}, true));
  EXPECT_EQ(journal, (std::vector<std::string>{"first", "late"}));
}

TEST_F(CommandTableHandlers, HandlerDroppingItsLastReferenceEndsOnlyAfterItsCall) {
  // Not through the fixture: it removes itself.
  auto* handler = new FakeHandler("closing", journal, true);
  // Starts as true so that the false checked later proves two things: the destructor did run, and
  // it ran after the call had ended.
  bool endedInsideCall = true;
  handler->endedInsideCall = &endedInsideCall;
  ASSERT_EQ(table->addHandler(handler), kResultOk);
  handler->duringCall = [this](FakeHandler& self) {
    // Gives up the table's entry and then the creator's reference, from inside the handler's own
    // call. What keeps the object alive until the call returns is a reference held by the walk.
    table->removeHandler(&self);
    self.release();
  };
  EXPECT_TRUE(table->interpretCommand(CommandMsg{"File", "Quit"}, true));
  EXPECT_FALSE(endedInsideCall);
  EXPECT_EQ(journal, std::vector<std::string>{"closing"});
}

// A string object as the text library hands them out, counting its references.
class FakeString final : public IStringObject {
 public:
  explicit FakeString(const char16_t* text) : text_(text) {}

  tresult queryInterface(const UID& /*iid*/, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return ++count; }
  uint32_t release() override {
    if (--count == 0) {
      reachedZero = true;
    }
    return count;
  }

  bool isEmpty() const override { return text_.empty(); }
  int length() const override { return static_cast<int>(text_.size()); }
  int writeBytes(uint32_t, char*, int, int) const override { return 0; }
  int compare(const IStringObject*, int) const override { return 0; }
  // Equal means the same object here, not the same text.
  bool equals(const IStringObject* other) const override { return other == this; }
  IStringObject* substring(int, int) const override { return nullptr; }
  IStringTokenizer* split(const IStringObject*, int) const override { return nullptr; }
  IStringObject* clone() const override { return nullptr; }
  const char16_t* characters() const override { return text_.c_str(); }
  void assignChars(const char16_t*, int) override {}
  void assignBytes(uint32_t, const char*, int) override {}
  void appendChars(const char16_t*, int) override {}
  void append(const IStringObject*) override {}
  void insert(int, const IStringObject*) override {}

  uint32_t count = 1;
  bool reachedZero = false;

 private:
  std::u16string text_;
};

// The listed command of the category and name, or null.
const CommandDescription* findCommand(const char* category, const char* name) {
  ICommandTable* table = QELGetCommandTable();
  for (int index = 0; index < table->countCommands(); ++index) {
    const CommandDescription* command = table->getCommand(index);
    if (std::strcmp(command->category, category) == 0 && std::strcmp(command->name, name) == 0) {
      return command;
    }
  }
  return nullptr;
}

int indexOfCommand(const char* category, const char* name) {
  ICommandTable* table = QELGetCommandTable();
  for (int index = 0; index < table->countCommands(); ++index) {
    // Compares entry addresses, which works because getCommand gives the same pointer for the same
    // entry. If the command is not listed, findCommand gives null, no entry matches and the result
    // is -1.
    if (table->getCommand(index) == findCommand(category, name)) {
      return index;
    }
  }
  return -1;
}

TEST(CommandTableCommands, RegistrationCopiesTheTextsAndRetainsTheDisplayStrings) {
  ICommandTable* table = QELGetCommandTable();
  // New commands go to the end, so this count is also the index at which the new one will be
  // found.
  const int before = table->countCommands();
  char category[] = "RegCopy";
  char name[] = "Keyboard Shortcuts";
  char arguments[] = "InitialCategory,InitialCommand";
  FakeString displayCategory(u"Registrierung");
  FakeString displayName(u"Tastaturbefehle");
  // The name buffer is passed twice, as the name and as the English name, so both copies are put
  // to the test when the buffer is overwritten.
  CommandDescription description{category, name, arguments, &displayCategory, &displayName, name, 0x5};
  ASSERT_EQ(table->registerCommand(&description), kResultOk);
  // One reference is the test's and the second is the table's.
  EXPECT_EQ(displayCategory.count, 2u);
  EXPECT_EQ(displayName.count, 2u);

  // The caller's texts go away after the call.
  std::memset(category, 'x', sizeof category - 1);
  std::memset(name, 'x', sizeof name - 1);
  std::memset(arguments, 'x', sizeof arguments - 1);

  ASSERT_EQ(table->countCommands(), before + 1);
  const CommandDescription* listed = table->getCommand(before);
  ASSERT_NE(listed, nullptr);
  EXPECT_STREQ(listed->category, "RegCopy");
  EXPECT_STREQ(listed->name, "Keyboard Shortcuts");
  EXPECT_STREQ(listed->arguments, "InitialCategory,InitialCommand");
  EXPECT_STREQ(listed->englishName, "Keyboard Shortcuts");
  EXPECT_EQ(listed->displayCategory, &displayCategory);
  EXPECT_EQ(listed->displayName, &displayName);
  EXPECT_EQ(listed->flags, 0x5u);

  // Replacing the display strings releases the old ones; the fakes live on
  // the stack, so nothing may still hold them when the test ends.
  CommandDescription plain{"RegCopy", "Keyboard Shortcuts"};
  ASSERT_EQ(table->registerCommand(&plain), kResultOk);
  EXPECT_EQ(displayCategory.count, 1u);
  EXPECT_EQ(displayName.count, 1u);
}

TEST(CommandTableCommands, MissingOptionalTextsReadAsEmptyOrTheName) {
  ICommandTable* table = QELGetCommandTable();
  CommandDescription description{"RegDefaults", "Back"};
  ASSERT_EQ(table->registerCommand(&description), kResultOk);
  const CommandDescription* listed = findCommand("RegDefaults", "Back");
  ASSERT_NE(listed, nullptr);
  // A missing argument list has to read as an empty text, not as null, so callers can use it
  // without a check. A missing English name falls back to the name itself.
  ASSERT_NE(listed->arguments, nullptr);
  EXPECT_STREQ(listed->arguments, "");
  EXPECT_STREQ(listed->englishName, "Back");
  EXPECT_EQ(listed->displayCategory, nullptr);
  EXPECT_EQ(listed->displayName, nullptr);
  EXPECT_EQ(listed->flags, 0u);
}

TEST(CommandTableCommands, RegisteringAgainReplacesTheCommandInItsPlace) {
  ICommandTable* table = QELGetCommandTable();
  for (const char* name : {"One", "Two", "Three"}) {
    CommandDescription description{"RegOrder", name};
    ASSERT_EQ(table->registerCommand(&description), kResultOk);
  }
  const int count = table->countCommands();
  const int two = indexOfCommand("RegOrder", "Two");
  // The three stand side by side in the order of registration, which the replacement below must
  // not disturb.
  EXPECT_EQ(indexOfCommand("RegOrder", "One") + 1, two);
  EXPECT_EQ(two + 1, indexOfCommand("RegOrder", "Three"));

  // The same key with every other text and the flags changed: the entry at the old index takes the
  // new values and the count stays the same.
  CommandDescription again{"RegOrder", "Two", "Argument", nullptr, nullptr, "Zwei", 0x1};
  ASSERT_EQ(table->registerCommand(&again), kResultOk);
  EXPECT_EQ(table->countCommands(), count);
  EXPECT_EQ(indexOfCommand("RegOrder", "Two"), two);
  EXPECT_STREQ(table->getCommand(two)->arguments, "Argument");
  EXPECT_STREQ(table->getCommand(two)->englishName, "Zwei");
  EXPECT_EQ(table->getCommand(two)->flags, 0x1u);

  // Texts compare exactly: another case is another command.
  CommandDescription otherCase{"RegOrder", "two"};
  // "two" differs from "Two" in case alone and becomes an entry of its own, so the count grows by
  // one.
  ASSERT_EQ(table->registerCommand(&otherCase), kResultOk);
  EXPECT_EQ(table->countCommands(), count + 1);
}

TEST(CommandTableCommands, TheTableOwnDescriptionHandedBackKeepsEverything) {
  ICommandTable* table = QELGetCommandTable();
  // Made on the heap because the entry stays listed after the test, and the table goes on holding
  // the string.
  auto* displayName = new FakeString(u"Rundreise");
  CommandDescription description{"RegRoundTrip", "Trip", "A,B", nullptr, displayName, "Trip", 0x4};
  ASSERT_EQ(table->registerCommand(&description), kResultOk);
  displayName->release();  // the table holds the only reference now
  const int index = indexOfCommand("RegRoundTrip", "Trip");

  // The description passed in points into the very entry that is being replaced. The table has to
  // copy the texts and retain the display string before it lets go of the old ones; the other way
  // round, the count would pass through zero on its way back to one.
  ASSERT_EQ(table->registerCommand(table->getCommand(index)), kResultOk);
  const CommandDescription* listed = table->getCommand(index);
  EXPECT_STREQ(listed->category, "RegRoundTrip");
  EXPECT_STREQ(listed->name, "Trip");
  EXPECT_STREQ(listed->arguments, "A,B");
  EXPECT_EQ(listed->displayName, displayName);
  EXPECT_EQ(displayName->count, 1u);
  // The count alone would also read 1 after a drop to zero and a new retain, so the flag catches
  // the wrong order.
  EXPECT_FALSE(displayName->reachedZero);
  EXPECT_EQ(std::u16string(listed->displayName->characters()), u"Rundreise");
  // Left listed on purpose: the table keeps its reference until the process ends.
}

TEST(CommandTableCommands, CategoryAndNameAreKeptApart) {
  ICommandTable* table = QELGetCommandTable();
  // Joined without a separator, both pairs give "RegKeyabc", so a table that used the joined text
  // as its key would take the second for the first.
  CommandDescription first{"RegKeyab", "c"};
  CommandDescription second{"RegKeya", "bc"};
  ASSERT_EQ(table->registerCommand(&first), kResultOk);
  ASSERT_EQ(table->registerCommand(&second), kResultOk);
  EXPECT_NE(findCommand("RegKeyab", "c"), nullptr);
  EXPECT_NE(findCommand("RegKeya", "bc"), nullptr);
  EXPECT_NE(findCommand("RegKeyab", "c"), findCommand("RegKeya", "bc"));
}

TEST(CommandTableCommands, IncompleteDescriptionsAreRefusedAndNothingIsListed) {
  ICommandTable* table = QELGetCommandTable();
  const int before = table->countCommands();
  // A null text and an empty text are refused alike, for the category as for the name, since the
  // two together are what a command is found by.
  const CommandDescription incomplete[] = {
      {nullptr, "Name"}, {"", "Name"}, {"RegBad", nullptr}, {"RegBad", ""}, {nullptr, nullptr}};
  for (const CommandDescription& description : incomplete) {
    EXPECT_EQ(table->registerCommand(&description), kInvalidArgument);
  }
  EXPECT_EQ(table->registerCommand(nullptr), kInvalidArgument);
  EXPECT_EQ(table->countCommands(), before);
  EXPECT_EQ(table->getCommand(-1), nullptr);
  // The valid indexes run from 0 to count - 1, so the count itself is already out of range. Both
  // ends answer null instead of failing.
  EXPECT_EQ(table->getCommand(before), nullptr);
}

TEST(CommandTableService, IsOneProcessWideObject) {
  ICommandTable* table = QELGetCommandTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table, QELGetCommandTable());
  void* unknown = nullptr;
  EXPECT_EQ(table->queryInterface(kIUnknownUID, &unknown), kResultOk);
  // Compared as an IUnknown pointer, since the interface asked for is IUnknown and its address is
  // what tells whether two pointers mean the same object.
  EXPECT_EQ(unknown, static_cast<IUnknown*>(table));
}

}  // namespace
}  // namespace QEL
