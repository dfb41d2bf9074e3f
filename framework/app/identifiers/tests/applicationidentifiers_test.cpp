// The application layer's identifiers and constant Strings: the table as a
// whole, texts shared between groups, and use from static initialisers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/identifiers/applicationidentifiers.h"
#include "foundation/object/systemidentifiers.h"

namespace QEL {
namespace {

std::string textOf(const String& string) { return MutableCString::fromString(string, kEncodingUtf8).str(); }

// Made to run before every ordinary static initialiser, the application
// table's own included, as another file's initialiser might.
struct EarlyReads {
  // Compares pointers, not texts. A defined identifier returns the library's own constant, so
  // false here means that the read came before the table was defined.
  bool tableDefined = AppIds::extendMenu.str() == QELGetConstantCString("extendMenu");
  std::string extendMenu = AppIds::extendMenu.str();
  std::string global2 = AppIds::global2.str();
  std::string ellipsis = textOf(AppIds::ellipsis());
};
// Priorities up to 100 are reserved for the implementation, so 101 is the earliest a program may
// use. It runs ahead of all initialisers without a priority.
__attribute__((init_priority(101))) const EarlyReads earlyReads;

struct IdentifierRow {
  const MutableCString* identifier;
  const char* text;
};

// Holds the function rather than the String, so building the rows does not yet make any String.
struct StringRow {
  const String& (*get)();
  const char* text;
};

const std::vector<IdentifierRow>& identifierRows() {
  // Expands the table the program itself uses, pairing each identifier with its literal, so new
  // entries are tested without being listed here.
  static const std::vector<IdentifierRow> rows = {
#define QEL_IDENTIFIER(name, text) {&AppIds::name, text},
#include "app/identifiers/applicationidentifiers.def"
  };
  return rows;
}

const std::vector<StringRow>& stringRows() {
  static const std::vector<StringRow> rows = {
#define QEL_CONSTANT_STRING(name, text) {&AppIds::name, text},
#include "app/identifiers/applicationidentifiers.def"
  };
  return rows;
}

TEST(ApplicationIdentifiers, TheTableHoldsThreeHundredThirtyFourEntries) {
  // 329 identifiers and 5 Strings; both numbers must follow when the table changes.
  EXPECT_EQ(identifierRows().size() + stringRows().size(), 334u);
  EXPECT_EQ(stringRows().size(), 5u);
}

TEST(ApplicationIdentifiers, EveryIdentifierHoldsTheLibrarysConstantTextOfItsLiteral) {
  for (const IdentifierRow& row : identifierRows()) {
    EXPECT_STREQ(row.identifier->str(), row.text);
    // A pointer comparison, stricter than the text comparison above: the identifier must share the
    // library's constant, not hold an equal copy.
    EXPECT_EQ(row.identifier->str(), QELGetConstantCString(row.text)) << row.text;
  }
}

TEST(ApplicationIdentifiers, ConstantStringsHoldTheLibrarysConstantStrings) {
  const std::vector<std::string> expected = {"-", "large", "...", "\n", "theme"};
  // Stops the test on a mismatch, since the loop indexes both lists. The expected texts stand in
  // table order.
  ASSERT_EQ(stringRows().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const String& string = stringRows()[i].get();
    EXPECT_EQ(textOf(string), expected[i]);
    EXPECT_EQ(string.object(), QELGetConstantString(expected[i].c_str()));
    // A second call must return the same object.
    EXPECT_EQ(&stringRows()[i].get(), &string) << "made once";
  }
}

// Texts that several groups use are separate identifiers that compare equal,
// also with the system layer's identifier of the same text.
TEST(ApplicationIdentifiers, TextsSharedBetweenGroupsAreSeparateAndEqual) {
  std::map<std::string, std::vector<const MutableCString*>> byText;
  std::map<std::string, int> occurrences;
  for (const IdentifierRow& row : identifierRows()) {
    byText[row.text].push_back(row.identifier);
    ++occurrences[row.text];
  }
  for (const StringRow& row : stringRows()) {
    // Strings are counted together with the identifiers, so a text used once by each also counts
    // as repeated. They stay out of byText, which compares identifiers only.
    ++occurrences[row.text];
  }
  std::set<std::string> repeated;
  for (const auto& [text, count] : occurrences) {
    if (count > 1) {
      repeated.insert(text);
    }
  }
  const std::set<std::string> shared = {"icon",     "title",         "url",       "normal",           "large",
                                        "focus",    "background",    "opacity",   "materialColor",    "shininess",
                                        "value",    "color",         "position",  "selectionChanged", "PerspectiveSelected",
                                        "global",   "Application"};
  // The exact set is expected, so a newly repeated text fails here until it is added to the list.
  EXPECT_EQ(repeated, shared);

  for (const auto& [text, identifiers] : byText) {
    for (const MutableCString* identifier : identifiers) {
      EXPECT_TRUE(*identifier == identifiers.front()->str()) << text;
    }
  }
  // Two objects with different addresses but equal text, which is why identifiers must not be
  // compared by address.
  EXPECT_NE(&AppIds::global, &AppIds::global2);
  EXPECT_TRUE(AppIds::global == AppIds::global2.str());
  EXPECT_TRUE(AppIds::title2 == Ids::title.str()) << "equal to the system layer's identifier of that text";
}

TEST(ApplicationIdentifiers, ReadableFromStaticInitialisersOfOtherFiles) {
  // Asserted first: had the table been defined already, the remaining checks would say nothing
  // about early reads.
  ASSERT_FALSE(earlyReads.tableDefined) << "the early read must come before the table's definition";
  EXPECT_EQ(earlyReads.extendMenu, "extendMenu");
  EXPECT_EQ(earlyReads.global2, "global");
  EXPECT_EQ(earlyReads.ellipsis, "...");
}

}  // namespace
}  // namespace QEL
