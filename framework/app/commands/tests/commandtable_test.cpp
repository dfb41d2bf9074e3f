// The walk through an owner's static command table: which row takes a
// request, what its handler is given, and when the walk gives up.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/commands/commandhandler.h"
#include "app/commands/commandtable.h"

namespace QEL {
namespace {

// Records which handler each request reached and whether it acted.
class TableOwner {
 public:
  virtual ~TableOwner() = default;

  bool onQuit(const CommandMsg& msg) { return take("onQuit", msg); }
  bool onAnyFile(const CommandMsg& msg) { return take("onAnyFile", msg); }
  bool onAbout(const CommandMsg& msg) { return take("onAbout", msg); }
  bool onSecondAbout(const CommandMsg& msg) { return take("onSecondAbout", msg); }
  bool onAnyEdit(const CommandMsg& msg) { return take("onAnyEdit", msg); }
  bool onAnyView(const CommandMsg& msg) { return take("onAnyView", msg); }
  bool onLate(const CommandMsg& msg) { return take("onLate", msg); }
  // Recorded like the others but answered with false, so a test can tell a handler that was asked
  // and declined from one that was never reached.
  bool onDecline(const CommandMsg& msg) {
    take("onDecline", msg);
    return false;
  }
  // Virtual, unlike the other handlers, so that a call through the member pointer in the table can
  // be seen to reach an override.
  virtual bool onHelp(const CommandMsg& msg) { return take("onHelp", msg); }

  std::vector<std::string> asked;
  std::vector<std::string> acted;
  // Address of the last request, kept for comparing identity; it is good only as long as the
  // caller's message lives.
  const CommandMsg* received = nullptr;

 protected:
  // A check-only request is answered without acting.
  bool take(const char* handler, const CommandMsg& msg) {
    // Noted before the check-only test, so asked grows with each request that arrives while acted
    // grows only with those carried out.
    asked.emplace_back(handler);
    received = &msg;
    if (!msg.isCheckOnly()) {
      acted.emplace_back(handler);
    }
    return true;
  }
};

class DerivedOwner : public TableOwner {
 public:
  bool onHelp(const CommandMsg& msg) override { return take("DerivedOwner::onHelp", msg); }
};

// The order of rows is part of the tests. "Quit" and "Undo" stand before the open row of their
// category, otherwise that row would take their requests first. The two equal "About" rows show
// that the earlier one wins, and "Run" has no handler, so its match ends the walk with false.
const CommandTableRow<TableOwner> kRows[] = {
    {"File", "Quit", &TableOwner::onQuit, 0, 0, nullptr},
    {"File", "", &TableOwner::onAnyFile, 0, 0, nullptr},
    {"Help", "About", &TableOwner::onAbout, 0, 0, nullptr},
    {"Help", "About", &TableOwner::onSecondAbout, 0, 0, nullptr},
    {"Help", "Contents", &TableOwner::onHelp, 0, 1, nullptr},
    {"Edit", "Undo", &TableOwner::onDecline, 0, 0, nullptr},
    {"Edit", "", &TableOwner::onAnyEdit, 0, 0, nullptr},
    {"View", nullptr, &TableOwner::onAnyView, 0, 0, nullptr},
    {"Tools", "Run", nullptr, 0, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, 0, nullptr},
    // Beyond the end row: never reached.
    {"Late", "Row", &TableOwner::onLate, 0, 0, nullptr},
};

// One request and its outcome. The handler and handled fields are separate because a handler can
// be asked and still decline: "Undo" expects onDecline together with false.
struct WalkCase {
  const char* label;
  const char* category;
  const char* name;
  const char* handler;  // null: no handler is asked
  bool handled;
};

// GoogleTest finds this by its name and prints the label for a failing case instead of the raw
// bytes of the struct.
void PrintTo(const WalkCase& walkCase, std::ostream* out) { *out << walkCase.label; }

class CommandTableWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CommandTableWalk, FirstMatchingRowDecides) {
  const WalkCase& walkCase = GetParam();
  // A fresh owner for each case, so asked holds the calls of this one walk.
  TableOwner owner;
  const CommandMsg msg{walkCase.category, walkCase.name};
  EXPECT_EQ(interpretCommandTable(owner, kRows, msg), walkCase.handled);
  if (walkCase.handler == nullptr) {
    EXPECT_TRUE(owner.asked.empty());
  } else {
    // Exactly one handler is asked, even when a later row would take the request.
    EXPECT_EQ(owner.asked, std::vector<std::string>{walkCase.handler});
  }
}

// The last argument makes the label part of the test's name, so labels must be unique and free of
// spaces and punctuation. As an example of a case, "File" with "quit" fails the first row on the
// small letter, falls to the row with the empty name and reaches onAnyFile, whereas "file" with
// "Quit" matches no category at all.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandTableWalk,
    ::testing::Values(WalkCase{"ExactRow", "File", "Quit", "onQuit", true},
                      WalkCase{"EmptyNameTakesAnyName", "File", "Open", "onAnyFile", true},
                      WalkCase{"NameComparedExactly", "File", "quit", "onAnyFile", true},
                      WalkCase{"NullNameReadsAsEmpty", "File", nullptr, "onAnyFile", true},
                      WalkCase{"CategoryComparedExactly", "file", "Quit", nullptr, false},
                      WalkCase{"TrailingSpaceDiffers", "Help", "About ", nullptr, false},
                      WalkCase{"SecondEqualRowNeverReached", "Help", "About", "onAbout", true},
                      WalkCase{"DecliningRowEndsTheWalk", "Edit", "Undo", "onDecline", false},
                      WalkCase{"CatchAllAfterExactRow", "Edit", "Redo", "onAnyEdit", true},
                      WalkCase{"NullRowNameTakesAnyName", "View", "Zoom", "onAnyView", true},
                      WalkCase{"RowWithoutHandlerDeclines", "Tools", "Run", nullptr, false},
                      WalkCase{"RowsAfterTheEndRowIgnored", "Late", "Row", nullptr, false},
                      WalkCase{"UnknownCategory", "Window", "Close", nullptr, false},
                      WalkCase{"EmptyRequest", "", "", nullptr, false},
                      WalkCase{"NullCategory", nullptr, "Quit", nullptr, false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

TEST(CommandTableHandler, CheckOnlyIsAnsweredWithoutActingAndTheRequestPassesUnchanged) {
  TableOwner owner;
  const CommandMsg check{"Help", "About", nullptr, CommandMsg::kCheckOnly};
  EXPECT_TRUE(interpretCommandTable(owner, kRows, check));
  EXPECT_EQ(owner.asked, std::vector<std::string>{"onAbout"});
  EXPECT_TRUE(owner.acted.empty());
  // Equal addresses show that the handler got the caller's own message and not a copy of it.
  EXPECT_EQ(owner.received, &check);

  // The same owner is used again: acted was empty after the check, so its single entry now must
  // come from this request.
  const CommandMsg run{"Help", "About"};
  EXPECT_TRUE(interpretCommandTable(owner, kRows, run));
  EXPECT_EQ(owner.acted, std::vector<std::string>{"onAbout"});
}

TEST(CommandTableHandler, VirtualHandlerReachesTheOverride) {
  DerivedOwner owner;
  // The owner type is spelled out because the object would suggest DerivedOwner and the rows
  // TableOwner, and the template argument could not be deduced from both.
  EXPECT_TRUE(interpretCommandTable<TableOwner>(owner, kRows, CommandMsg{"Help", "Contents"}));
  EXPECT_EQ(owner.acted, std::vector<std::string>{"DerivedOwner::onHelp"});
}

// A handler may end its owner ("Close" of a window that owns the table):
// the walk answers the handler's result without touching the owner again.
class ClosingOwner {
 public:
  explicit ClosingOwner(bool* closedFlag) : closed(closedFlag) {}
  // The flag belongs to the test, not to this object, so it can still be read once the object is
  // gone.
  ~ClosingOwner() { *closed = true; }
  bool onClose(const CommandMsg&) {
    // Requires an owner made with new; no member may be used after this line.
    delete this;
    return true;
  }

 private:
  bool* closed;
};

TEST(CommandTableHandler, HandlerMayEndItsOwner) {
  static const CommandTableRow<ClosingOwner> rows[] = {
      {"Window", "Close", &ClosingOwner::onClose, 0, 0, nullptr},
      {nullptr, nullptr, nullptr, 0, 0, nullptr},
  };
  bool closed = false;
  // The test has no delete of its own, since the handler ends the object during the walk.
  auto* owner = new ClosingOwner(&closed);
  EXPECT_TRUE(interpretCommandTable(*owner, rows, CommandMsg{"Window", "Close"}));
  EXPECT_TRUE(closed);
}

TEST(CommandTableHandler, WithoutATableNothingIsHandled) {
  TableOwner owner;
  // A bare nullptr has no row type to deduce from, hence the explicit owner type.
  EXPECT_FALSE(interpretCommandTable<TableOwner>(owner, nullptr, CommandMsg{"File", "Quit"}));
  // The end row comes first here, so the loop stops before it compares anything.
  const CommandTableRow<TableOwner> empty[] = {{nullptr, nullptr, nullptr, 0, 0, nullptr}};
  EXPECT_FALSE(interpretCommandTable(owner, empty, CommandMsg{"File", "Quit"}));
  EXPECT_TRUE(owner.asked.empty());
}

// An owner that answers ICommandHandler through its table, as the
// application and the debug menu do, reached through the interface.
class TableHandler : public ICommandHandler, public TableOwner {
 public:
  // Offers no interface and clears the result pointer, so a caller is not left with a stale one.
  tresult queryInterface(const UID& /*iid*/, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // The count is a constant because the handler lives on the test's stack and must not be deleted
  // by a release.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  bool checkCommandCategory(const CommandMsg& msg) override { return msg.categoryText()[0] != '\0'; }
  bool interpretCommand(const CommandMsg& msg) override {
    // Naming TableOwner converts *this to that base, and the conversion moves the address to where
    // the base lies in the object. The member pointers in kRows count on that address.
    return interpretCommandTable<TableOwner>(*this, kRows, msg);
  }
};

TEST(CommandTableHandler, OwnerAtAnOffsetInsideItsHandlerObject) {
  // TableOwner is the second base here, so the walk must use its address,
  // not the handler interface's.
  TableHandler handler;
  // Calls through the first base, as a caller that knows just the interface would.
  ICommandHandler* asHandler = &handler;
  EXPECT_TRUE(asHandler->interpretCommand(CommandMsg{"File", "Quit"}));
  EXPECT_EQ(handler.acted, std::vector<std::string>{"onQuit"});
}

}  // namespace
}  // namespace QEL
