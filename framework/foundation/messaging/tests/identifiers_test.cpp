// Constant identifiers: what each one holds, comparison by text, and use
// from static initialisers that may run before the table is defined.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/object/constantidentifier.h"
#include "foundation/messaging/message.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/object/systemidentifiers.h"

namespace QEL {
namespace {

std::string textOf(const String& string) { return MutableCString::fromString(string, kEncodingUtf8).str(); }

// Read by a static initialiser that is made to run before every ordinary
// one, and so before the system table's own: other files' initialisers may
// come first in any order, and must still read the right texts.
struct EarlyReads {
  bool tableDefined = Ids::changed.str() == QELGetConstantCString("changed");
  std::string changed = Ids::changed.str();
  std::string classFolder = Ids::ClassFolder.str();
  std::string undo = Ids::undo.str();
  std::string blankAndTab = textOf(Ids::blankAndTab());
};
__attribute__((init_priority(101))) const EarlyReads earlyReads;

// One not yet defined, read the way an early static initialiser would.
constinit ConstantIdentifier lateIdentifier{"lateIdentifier"};
const std::string lateBeforeDefinition = lateIdentifier.value().str();

struct Row {
  const MutableCString* identifier;
  const char* text;
};

const std::vector<Row>& libraryRows() {
  static const std::vector<Row> rows = {
#define QEL_IDENTIFIER(name, text) {&Ids::name, text},
#include "foundation/object/systemidentifiers.def"
  };
  return rows;
}

TEST(SystemIdentifiers, EveryIdentifierHoldsTheLibrarysConstantTextOfItsLiteral) {
  ASSERT_EQ(libraryRows().size(), 161u);
  for (const Row& row : libraryRows()) {
    EXPECT_STREQ(row.identifier->str(), row.text);
    EXPECT_EQ(row.identifier->str(), QELGetConstantCString(row.text)) << row.text;
  }
}

TEST(SystemIdentifiers, PlainIdentifiersAndTheBlankAndTabString) {
  EXPECT_TRUE(Ids::undo == "undo");
  EXPECT_TRUE(Ids::copy == "copy");
  EXPECT_TRUE(Ids::preview == "preview");

  const String& blankAndTab = Ids::blankAndTab();
  EXPECT_EQ(textOf(blankAndTab), " \t");
  EXPECT_EQ(&Ids::blankAndTab(), &blankAndTab) << "made once";
  EXPECT_NE(blankAndTab.object(), QELGetConstantString(" \t")) << "a private object, not the constant string";
}

TEST(SystemIdentifiers, IdentifiersOfEqualTextAreEqual) {
  EXPECT_TRUE(Ids::US == Ids::US2.str());
  EXPECT_NE(&Ids::US, &Ids::US2) << "defined twice";

  std::map<std::string, int> occurrences;
  for (const Row& row : libraryRows()) {
    ++occurrences[row.text];
  }
  for (const auto& [text, count] : occurrences) {
    EXPECT_EQ(count, text == "US" ? 2 : 1) << text;
  }
}

// A message named by text built at run time has an id at another address
// than the identifier's; it is still that message.
TEST(SystemIdentifiers, AMessageIdBuiltAtRunTimeIsRecognised) {
  MutableCString built;
  built.append("chan").append("ged");
  ASSERT_NE(built.str(), Ids::changed.str());

  Message* message = new Message(built);
  EXPECT_TRUE(isMessageID(*message, Ids::changed));
  EXPECT_FALSE(isMessageID(*message, Ids::propertyChanged));
  message->release();

  Message* named = new Message(Ids::changed);
  EXPECT_TRUE(isMessageID(*named, built));
  named->release();
}

TEST(SystemIdentifiers, ReadableFromStaticInitialisersOfOtherFiles) {
  ASSERT_FALSE(earlyReads.tableDefined) << "the early read must come before the table's definition";
  EXPECT_EQ(earlyReads.changed, "changed");
  EXPECT_EQ(earlyReads.classFolder, "Class:Folder");
  EXPECT_EQ(earlyReads.undo, "undo");
  EXPECT_EQ(earlyReads.blankAndTab, " \t");
}

TEST(ConstantIdentifier, ReadsItsLiteralBeforeDefinitionAndTheLibrarysTextAfter) {
  EXPECT_EQ(lateBeforeDefinition, "lateIdentifier");
  lateIdentifier.define();
  EXPECT_EQ(lateIdentifier.value().str(), QELGetConstantCString("lateIdentifier"));
  lateIdentifier.define();
  EXPECT_STREQ(lateIdentifier.value().str(), "lateIdentifier");
}

}  // namespace
}  // namespace QEL
