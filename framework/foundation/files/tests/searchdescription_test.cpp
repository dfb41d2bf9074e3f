// SearchDescription: plain, wildcard and list matching of file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/object/classregistry.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/files/regexsearchdescription.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/files/searchdescription.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using UrlTesting::textOf;
using UrlTesting::utf8;

constexpr int kCaseSensitive = ISearchDescription::kCaseSensitive;
constexpr int kWholeName = ISearchDescription::kMatchWholeName;
constexpr int kIgnoreHyphens = ISearchDescription::kIgnoreHyphens;
constexpr int kQuoted = ISearchDescription::kQuotedPhrases;
constexpr int kMatchAll = ISearchDescription::kMatchAll;

// adopt takes over the reference that create returns, so the tests release nothing by hand. With
// the default empty delimiters the pattern stays one term; other delimiters turn it into a list.
SharedPtr<SearchDescription> make(const String& pattern, int options = 0, const char* delimiters = "") {
  return SharedPtr<SearchDescription>::adopt(SearchDescription::create(Url(), pattern, options, utf8(delimiters)));
}

// Lets the tables use plain literals, which are read as UTF-8. Patterns that UTF-8 cannot carry,
// such as a lone surrogate, go through the String overload directly.
SharedPtr<SearchDescription> make(const char* pattern, int options = 0, const char* delimiters = "") {
  return make(utf8(pattern), options, delimiters);
}

// Copies the terms in the order the description keeps them, so a test can compare count, order and
// text in one step. A description that is no list gives an empty vector.
std::vector<std::string> subTermsOf(const ISearchDescription& description) {
  std::vector<std::string> terms;
  for (int index = 0; index < description.countSubDescriptions(); ++index) {
    terms.push_back(textOf(description.getSubSearchTerms(index)));
  }
  return terms;
}

// One row of a table: the pattern with its options, the name it is tried on and whether it has to
// match.
struct MatchCase {
  const char* pattern;
  int options;
  const char* name;
  bool expected;
};

void expectMatches(const MatchCase& c, const char* delimiters = "") {
  SharedPtr<SearchDescription> description = make(c.pattern, c.options, delimiters);
  // A fatal assertion leaves only this helper, so the caller's loop still goes on to the next row.
  // The message below prints the row, because the reported place is the same for all of them.
  ASSERT_NE(description.get(), nullptr);
  EXPECT_EQ(description->matches(utf8(c.name)), c.expected)
      << "pattern \"" << c.pattern << "\" options " << c.options << " name \"" << c.name << "\"";
}

TEST(SearchDescription, PlainTermsArePartOfTheNameOrTheWholeName) {
  // Without a "*" the term may be anywhere in the name: "port" is found inside "Import.dll".
  // kMatchWholeName asks for the full name instead, and the case option works independently of it.
  // An empty term is part of any name.
  const MatchCase cases[] = {
      {"port", 0, "Import.dll", true},  // a piece of the name, case ignored
      {"PORT", 0, "Import.dll", true},
      {"PORT", kCaseSensitive, "Import.dll", false},
      {"port", kCaseSensitive, "Import.dll", true},
      {"port", 0, "Export", true},
      {"ports", 0, "Import.dll", false},
      {"port", kWholeName, "Import.dll", false},
      {"import.DLL", kWholeName, "Import.dll", true},
      {"import.DLL", kWholeName | kCaseSensitive, "Import.dll", false},
      {"ab-c", kIgnoreHyphens, "ABC", true},  // hyphens removed on both sides
      {"abc", kIgnoreHyphens, "a-b-c.wav", true},
      {"ab-c", 0, "ABC", false},
      {"a-b-c", kIgnoreHyphens | kWholeName, "ab-c", true},
      {"\xC3\x84rger", 0, "\xC3\xA4RGER.wav", true},  // Latin-1 letters fold as well
      {"", 0, "anything", true},
  };
  for (const MatchCase& c : cases) {
    expectMatches(c);
  }
}

TEST(SearchDescription, WildcardsMatchTheWholeNameWithEveryOtherCharacterLiteral) {
  // A "*" ties the pattern to both ends of the name, with no option needed. The negative rows are
  // names that would match if the pattern were read as an expression: "a+b(1)*" would then take
  // "aab1.wav", and "file?.*" with "?" as a wildcard would take "file1.txt".
  const MatchCase cases[] = {
      {"*.txt", 0, "readme.TXT", true},
      {"*.txt", kCaseSensitive, "readme.TXT", false},
      {"*.txt", 0, "readme.txt.bak", false},  // the whole name, not a piece
      {"*.txt", 0, "readmeXtxt", false},      // "." is no wildcard
      {"*3rd*.txt", 0, "Notices-3rd-Party.txt", true},
      {"*3rd*.txt", 0, "EULA.txt", false},
      {"*", 0, "", true},
      {"*", 0, "any name.at all", true},
      {"*.pdb", 0, "a.PDB", true},
      // Expression characters in patterns stand for themselves.
      {"a+b(1)*", 0, "A+B(1) copy.wav", true},
      {"a+b(1)*", 0, "aab1.wav", false},
      {"file?.*", 0, "file?.txt", true},
      {"file?.*", 0, "file1.txt", false},
      {"[ab]*", 0, "[ab].txt", true},
      {"[ab]*", 0, "a.txt", false},
      {"^a$|b*", 0, "^A$|b.txt", true},
      {"^a$|b*", 0, "b.txt", false},
      {"back\\slash*", 0, "back\\slash.txt", true},
      // Braces too: "x{2}" would otherwise be "xx".
      {"x{2}*", 0, "x{2}.txt", true},
      {"x{2}*", 0, "xx.txt", false},
      {"{1,}*", 0, "{1,}", true},
      {"*]*", 0, "a]b", true},
      {"*\xC3\xA9*", 0, "CAF\xC3\x89.wav", true},  // case folding beyond ASCII
  };
  for (const MatchCase& c : cases) {
    expectMatches(c);
  }
}

// A name that matches is never reported as one that does not: a "*" takes
// line feeds too (a filter's exclusion must not be slipped past with one),
// and patterns of many stars over long names get their answer.
TEST(SearchDescription, WildcardsMatchEveryNameThatFits) {
  // Stars in a row count as one, and a star may take nothing, so "a**" fits "a". The last rows
  // leave Latin-1: a Greek capital fits its small letter, a Cyrillic pair differs once case
  // counts, and the final character needs two 16-bit units in a String.
  const MatchCase cases[] = {
      {"secret*", 0, "secret\nreport.txt", true},
      {"*.txt", 0, "line one\nline two.txt", true},
      {"a*b", 0, "a\n\nb", true},
      {"a*b", 0, "a\nc", false},
      {"***.wav", 0, "x.wav", true},
      {"**", 0, "", true},
      {"*", 0, "", true},
      {"a**", 0, "a", true},
      {"*a*", 0, "bbb", false},
      {"\xCE\xA3*", 0, "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1.txt", true},  // Greek beyond Latin-1
      {"\xD0\x94*", kCaseSensitive, "\xD0\xB4.txt", false},
      {"*\xF0\x9F\x8E\xB8*", 0, "riff \xF0\x9F\x8E\xB8 take 2.wav", true},
  };
  for (const MatchCase& c : cases) {
    expectMatches(c);
  }

  // Deep patterns over long names, where a backtracking engine gives up.
  std::string deep;
  // The pattern becomes forty times "*a" followed by "*b". In the first name the forty letters use
  // forty of the 4000, the last star takes the remaining 3960 and "b" ends it. The second name
  // ends in "c", so every way to place the stars is wrong, which is the costly case for an engine
  // that tries them one by one.
  for (int i = 0; i < 40; ++i) {
    deep += "*a";
  }
  deep += "*b";
  const std::string name = std::string(4000, 'a') + "b";
  SharedPtr<SearchDescription> description = make(deep.c_str());
  EXPECT_TRUE(description->matches(utf8(name.c_str())));
  EXPECT_FALSE(description->matches(utf8((std::string(4000, 'a') + "c").c_str())));

  // Long patterns and lone surrogates are wildcards like any other.
  const std::string longPattern = std::string(5000, 'a') + "*";
  // The star has to take "x.txt" after 5000 literal letters. The second name starts with "x"
  // before those letters, and as the pattern is tied to the start, it must not fit.
  SharedPtr<SearchDescription> longOne = make(longPattern.c_str());
  EXPECT_TRUE(longOne->matches(utf8((std::string(5000, 'a') + "x.txt").c_str())));
  EXPECT_FALSE(longOne->matches(utf8(("x" + longPattern).c_str())));
  // 0xD800 is the first half of a surrogate pair without its second half. The final 0 ends the
  // text for assign.
  const char16_t lone[] = {u'*', 0xD800, 0};
  String lonePattern;
  lonePattern.assign(lone);
  SharedPtr<SearchDescription> surrogate = make(lonePattern);
  // The name becomes "x", "*" and the lone unit. The pattern's star takes the first two and the
  // unit matches itself; "x.txt" has no such unit at its end.
  String loneName;
  loneName.assign(u"x");
  loneName.append(lonePattern);
  EXPECT_TRUE(surrogate->matches(loneName));
  EXPECT_FALSE(surrogate->matches(utf8("x.txt")));
}

TEST(SearchDescription, AnswersWhatItWasMadeOf) {
  Url folder;
  folder.fromPosixPath("/music/samples", IUrlBase::kFolder);
  SharedPtr<SearchDescription> wildcard =
      SharedPtr<SearchDescription>::adopt(SearchDescription::create(folder, utf8("*.wav"), kCaseSensitive));
  // The query goes through the interface, as a caller that does not know the class would do it. It
  // adds a reference, which is released after the checks.
  ISearchDescription* search = nullptr;
  ASSERT_EQ(queryInterfaceOf(wildcard->asUnknown(), &search), kResultOk);
  EXPECT_TRUE(search->getStartPoint().isEqual(folder, true));
  EXPECT_EQ(textOf(search->getSearchTerms()), "*.wav");
  EXPECT_EQ(search->getOptions(), kCaseSensitive);
  // Without delimiters there are no sub-terms, and asking for one gives an empty string rather
  // than a failure.
  EXPECT_EQ(search->countSubDescriptions(), 0);
  EXPECT_TRUE(search->getSubSearchTerms(0).isEmpty());
  EXPECT_TRUE(search->getDelimiters().isEmpty());
  search->release();

  // Made by name, the record gives a plain Object: descriptions come from create.
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass("SearchDescription");
  ASSERT_NE(record, nullptr);
  Object* made = record->createObject();
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(made->canCast(SearchDescription::metaClass));
  made->release();
}

TEST(SearchDescription, ListMatchesAnyTermOrEveryTerm) {
  // Index 2 is one past the two terms and -1 lies before them; both give an empty string.
  SharedPtr<SearchDescription> list = make("foo bar", 0, " ");
  EXPECT_EQ(subTermsOf(*list), (std::vector<std::string>{"foo", "bar"}));
  EXPECT_EQ(textOf(list->getDelimiters()), " ");
  EXPECT_EQ(textOf(list->getSearchTerms()), "foo bar");
  EXPECT_TRUE(list->getSubSearchTerms(2).isEmpty());
  EXPECT_TRUE(list->getSubSearchTerms(-1).isEmpty());

  // Without kMatchAll one fitting term is enough, with it all must fit. That decides the pattern "
  // ", which has no terms left: none of them fits, so the first way says no, but none of them
  // fails either, so kMatchAll says yes.
  const MatchCase anyCases[] = {
      {"foo bar", 0, "xBAR.wav", true},
      {"foo bar", 0, "foo", true},
      {"foo bar", 0, "baz", false},
      {"foo bar", kMatchAll, "FooBar", true},
      {"foo bar", kMatchAll, "foo", false},
      {"*.txt *.md", 0, "notes.MD", true},  // terms are wildcards of their own
      {"*.txt *.md", 0, "notes.doc", false},
      {"*.txt *.md", 0, "notes.md.bak", false},
      // Options reach only the list: the terms ignore case and hyphens count.
      {"foo", kMatchAll | kCaseSensitive, "FOO", true},
      {"a-b", kIgnoreHyphens, "ab", false},
      // Empty pieces between delimiters are no terms that match every name.
      {"foo  bar ", 0, "baz", false},
      {" ", 0, "baz", false},
      {" ", kMatchAll, "baz", true},
  };
  for (const MatchCase& c : anyCases) {
    expectMatches(c, " ");
  }

  // Each character of the delimiter string splits on its own. The space is not among them here, so
  // "c d" stays one term.
  SharedPtr<SearchDescription> several = make("a,b;c d", 0, ",;");
  EXPECT_EQ(subTermsOf(*several), (std::vector<std::string>{"a", "b", "c d"}));
}

TEST(SearchDescription, QuotedPhrasesAreTermsOfTheirOwn) {
  // Closed phrases are taken out before the rest is split, so they lead the list wherever they
  // stood. A quote that is never closed disappears from the terms with the option on, but stays
  // part of the term with it off.
  const struct {
    const char* pattern;
    int options;
    std::vector<std::string> terms;
  } cases[] = {
      {"\"big band\" jazz", kQuoted, {"big band", "jazz"}},
      {"jazz \"big band\"", kQuoted, {"big band", "jazz"}},  // phrases come first
      {"jazz \"big band", kQuoted, {"jazz", "big", "band"}},  // never closed: no phrase
      {"\"big band\"", 0, {"\"big", "band\""}},               // quotes are characters without the option
      {"\"\" jazz", kQuoted, {"jazz"}},                        // an empty phrase is no term
      {"\"a b\" \"c d\"", kQuoted, {"a b", "c d"}},
  };
  for (const auto& c : cases) {
    // The temporary pointer lives until the end of the whole statement, so the description is
    // still there while its terms are read.
    EXPECT_EQ(subTermsOf(*make(c.pattern, c.options, " ")), c.terms) << c.pattern;
  }

  SharedPtr<SearchDescription> phrase = make("\"big band\" jazz", kQuoted | kMatchAll, " ");
  // Both names hold "big", "band" and "jazz", but only the first has "big band" as one piece, so
  // the second shows that the phrase was not split.
  EXPECT_TRUE(phrase->matches(utf8("Big Band Jazz.wav")));
  EXPECT_FALSE(phrase->matches(utf8("big jazz band.wav")));
}

TEST(SearchDescription, StringEndsWith) {
  // "abcbc" has the suffix twice, so stopping at the first place it occurs would give the wrong
  // answer. "bca" has it only at the start. A suffix longer than the text never fits, and an empty
  // one fits even an empty text.
  const struct {
    const char* text;
    const char* suffix;
    bool caseSensitive;
    bool expected;
  } cases[] = {
      {"abc", "bc", true, true},   {"abc", "BC", true, false}, {"abc", "BC", false, true},
      {"abcbc", "bc", true, true}, {"abc", "", true, true},    {"a", "abc", false, false},
      {"", "", true, true},        {"bca", "bc", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stringEndsWith(utf8(c.text), utf8(c.suffix), c.caseSensitive), c.expected)
        << c.text << " / " << c.suffix << " / " << c.caseSensitive;
  }
}

}  // namespace
}  // namespace QEL
