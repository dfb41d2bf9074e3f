// Static command registration: which rows are listed, in what order, and
// how they reach the GUI library's command table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/staticcommandlist.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/localizedstring.h"
#include "foundation/text/mutablecstring.h"
#include "qel/locale.h"
#include "qel/text.h"
#include "testsupport/held.h"

namespace QEL {
namespace {

using TestSupport::Held;

// Supplies a handler type for the rows; these tests list and register the commands but never carry
// one out.
struct Owner {
  bool act(const CommandMsg&) { return true; }
};

// Of the five rows before the end row three are listed: the empty name and the hidden row drop
// out. The row behind the end row would show up in the results if the walk ran too far.
const CommandTableRow<Owner> kRows[] = {
    {"Test Static", "Open", &Owner::act, 0, 0, nullptr},
    {"Test Static", "", &Owner::act, 0, 0, nullptr},  // every name: nothing to list
    {"Test Static", "Hidden", &Owner::act, 0, CommandRowFlags::kNotListed, nullptr},
    {"Test Static", "Keys", &Owner::act, 0, 0, "InitialCategory,InitialCommand"},
    {"Test Static", "Help", &Owner::act, 0, 1, nullptr},
    {nullptr, nullptr, nullptr, 0, 0, nullptr},
    {"Test Static", "After the end", &Owner::act, 0, 0, nullptr},
};

// Stands for a module of its own, so the test's table replaces no other.
int tableModule = 0;

// A null text becomes a readable word, so a missing display text fails the comparison instead of
// crashing the test. The cast is needed because String takes a pointer that is not const.
std::string utf8(const IStringObject* text) {
  if (text == nullptr) {
    return "<null>";
  }
  return MutableCString::fromString(String(const_cast<IStringObject*>(text)), kEncodingUtf8).str();
}

TEST(StaticCommandList, ListsTheNamedUnhiddenRowsInTableOrder) {
  StaticCommandList list;
  list.addTable(kRows);
  std::vector<std::string> names;
  for (const StaticCommandList::Entry* entry = list.first(); entry != nullptr; entry = entry->next) {
    names.emplace_back(entry->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Open", "Keys", "Help"}));
  // The forward walk above does not touch the back links, so one is checked here.
  EXPECT_EQ(list.first()->next->previous, list.first());
}

// Each listed command reaches the command table with its translated texts
// and its English name; one without argument names gets an empty text.
TEST(StaticCommandList, RegistersEveryCommandTranslatedInTheCommandScope) {
  IStringTable* table = nullptr;
  ASSERT_EQ(QELGetLocaleManager()->createStringTable(&table, &tableModule), kResultOk);
  // "Keys" and "Help" are left out on purpose: without a translation their display name is
  // expected to be the key itself.
  const StringTableEntry translations[] = {
      {"Command", "Test Static", "Statisch"},
      {"Command", "Open", "Offnen"},
  };
  ASSERT_EQ(table->addEntries(translations, 2), kResultOk);
  LocalizedString::setStringTable(table);

  // A list of its own rather than the process-wide one, so that registerAll hands over the rows of
  // this test and no others.
  StaticCommandList list;
  list.addTable(kRows);
  ICommandTable* commands = QELGetCommandTable();
  list.registerAll();
  // The table is detached before it is released, so LocalizedString is not left pointing at it.
  // The display texts are compared after both steps and therefore must not depend on the table.
  LocalizedString::setStringTable(nullptr);
  QELGetLocaleManager()->releaseStringTable(table);
  // The scope that registerAll set for its loop has to be gone again once it returns.
  EXPECT_EQ(LocalizedString::getCurrentScope(), nullptr);

  struct Expected {
    const char* name;
    const char* displayCategory;
    const char* displayName;
    const char* arguments;
    uint32_t flags;
  };
  const Expected expected[] = {
      {"Open", "Statisch", "Offnen", "", 0},
      {"Keys", "Statisch", "Keys", "InitialCategory,InitialCommand", 0},
      {"Help", "Statisch", "Help", "", 1},
  };
  int found = 0;
  for (int i = 0; i < commands->countCommands(); ++i) {
    const CommandDescription* command = commands->getCommand(i);
    // The command table is shared by the whole process and may hold commands from elsewhere; the
    // category picks out those of this test.
    if (std::string(command->category) != "Test Static") {
      continue;
    }
    // Stops the test before a fourth match could index past the three expected rows.
    ASSERT_LT(found, 3);
    // Taking the expectations one after another also checks that the commands kept the order of
    // the table.
    const Expected& want = expected[found++];
    EXPECT_STREQ(command->name, want.name);
    EXPECT_EQ(utf8(command->displayCategory), want.displayCategory) << want.name;
    EXPECT_EQ(utf8(command->displayName), want.displayName) << want.name;
    EXPECT_STREQ(command->englishName, want.name);
    EXPECT_STREQ(command->arguments, want.arguments);
    EXPECT_EQ(command->flags, want.flags);
  }
  // Catches commands that are missing, which the loop alone would pass over in silence.
  EXPECT_EQ(found, 3);
}

TEST(StaticCommandList, TheProcessListIsOne) { EXPECT_EQ(&StaticCommandList::instance(), &StaticCommandList::instance()); }

TEST(CommandStringArgument, ReadsStringsAndAnswersEmptyForOtherValues) {
  Held<Attributes> arguments(new Attributes);
  Variant text, number;
  text.setString(String("Edit"));
  number.setInt(3);
  arguments->setAttribute("InitialCategory", text, 0);
  arguments->setAttribute("InitialCommand", number, 0);

  // Starting from a known text makes an emptied result distinguishable from an untouched one.
  String out("unchanged");
  EXPECT_TRUE(getStringArgument(arguments.get(), "InitialCategory", out));
  EXPECT_EQ(MutableCString::fromString(out).str(), std::string("Edit"));
  // The argument exists but holds the integer 3, so the answer is true with an empty text.
  EXPECT_TRUE(getStringArgument(arguments.get(), "InitialCommand", out));
  EXPECT_TRUE(out.isEmpty());

  // Filled again because the previous call emptied it; both failing calls below must leave this
  // text alone.
  out = String("unchanged");
  EXPECT_FALSE(getStringArgument(arguments.get(), "Missing", out));
  EXPECT_FALSE(getStringArgument(nullptr, "InitialCategory", out));
  EXPECT_EQ(MutableCString::fromString(out).str(), std::string("unchanged"));
}

}  // namespace
}  // namespace QEL
