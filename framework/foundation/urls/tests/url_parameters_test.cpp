// Url query parameters and their percent-encoding.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/urls/url.h"
#include "foundation/urls/urlencoding.h"
#include "qel/textvalues.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using UrlTesting::textOf;
using UrlTesting::urlText;
using UrlTesting::utf8;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Keeps the dictionary's own order, so comparisons with the result check the order of the entries
// as well as their texts.
Entries entriesOf(const IStringDictionary& dictionary) {
  Entries entries;
  for (int index = 0; index < dictionary.count(); ++index) {
    entries.emplace_back(textOf(String(dictionary.keyAt(index))), textOf(String(dictionary.valueAt(index))));
  }
  return entries;
}

Url parsed(const char* text) { return Url(utf8(text)); }

// The modes differ in two ways: a space becomes %20 in a query and a plus in a form, and the marks
// "-._~" are kept in a query but escaped in a form. Other characters are escaped per UTF-8 byte,
// so "ö" gives two escapes and "€" gives three.
TEST(UrlEncoding, EncodesEveryByteOutsideTheKeptSet) {
  const struct {
    const char* text;
    const char* query;  // mode 0
    const char* form;   // mode 1
  } cases[] = {
      {"a b", "a%20b", "a+b"},
      {"AZaz09", "AZaz09", "AZaz09"},
      {"-._~", "-._~", "%2D%2E%5F%7E"},
      {"a&b=c?d/e%", "a%26b%3Dc%3Fd%2Fe%25", "a%26b%3Dc%3Fd%2Fe%25"},
      {"Größe €", "Gr%C3%B6%C3%9Fe%20%E2%82%AC", "Gr%C3%B6%C3%9Fe+%E2%82%AC"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textOf(UrlEncoding(UrlEncoding::kQueryMode).encode(utf8(c.text))), c.query) << c.text;
    EXPECT_EQ(textOf(UrlEncoding(UrlEncoding::kFormMode).encode(utf8(c.text))), c.form) << c.text;
  }
}

// An escape needs two hex digits after the percent sign. In "%%41" the first sign is followed by
// "%4" and stays as written, then "%41" becomes "A", giving "%A".
TEST(UrlEncoding, DecodesEscapesOfEitherCaseAndKeepsInvalidOnesAsWritten) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a%20b", "a b"},
      {"a+b", "a b"},
      {"%c3%a4", "ä"},
      {"%C3%A4", "ä"},
      {"%c3", "\xef\xbf\xbd"},  // a lone lead byte reads as the replacement character
      {"ab%4", "ab%4"},
      {"ab%", "ab%"},
      {"%zz1", "%zz1"},
      {"%G0%0G", "%G0%0G"},
      {"100%", "100%"},
      {"%%41", "%A"},
      {"ä€ unencoded", "ä€ unencoded"},
  };
  const UrlEncoding encoding;
  for (const auto& c : cases) {
    const String decoded = encoding.decode(utf8(c.text));
    EXPECT_EQ(textOf(decoded), c.expected) << c.text;
    // Looks for stray null characters inside the decoded text, which a comparison of visible text
    // might not show.
    EXPECT_EQ(std::u16string(decoded.characters()).find(u'\0'), std::u16string::npos) << c.text;
  }
}

TEST(UrlEncoding, EncodedTextDecodesToItself) {
  const UrlEncoding encoding;
  // The plus has to be escaped on the way out, since a bare one decodes to a space. Likewise "%41"
  // travels as "%2541", so one decoding gives back the text and not "A".
  for (const char* text : {"plain", "a b+c", "100% sure", "ä/ö?ü=ß&€", "%41"}) {
    EXPECT_EQ(textOf(encoding.decode(encoding.encode(utf8(text)))), text);
  }
}

// Each equals sign makes the token before it the key, so in "a=b=c" the b replaces a as key and c
// is its value. A token without the sign is a key with an empty value, and a repeated key keeps
// its last value.
TEST(UrlQuery, TokensBeforeAnEqualsSignAreKeys) {
  const struct {
    const char* query;
    Entries expected;
  } cases[] = {
      {"a=1&b;c=3", {{"a", "1"}, {"b", ""}, {"c", "3"}}},
      {"a=b=c", {{"b", "c"}}},
      {"x=1&y", {{"x", "1"}, {"y", ""}}},
      {"k=first&k=second", {{"k", "second"}}},
      {"a=&b=2", {{"a", ""}, {"b", "2"}}},
      {"a=1&&=v&", {{"a", "1"}}},  // empty keys are not stored
      {"name=Gr%C3%B6%C3%9Fe+1&path=%2Fa%2Fb", {{"name", "Größe 1"}, {"path", "/a/b"}}},
      {"", {}},
  };
  const UrlEncoding encoding;
  for (const auto& c : cases) {
    IStringDictionary* dictionary = QELCreateStringDictionary();
    ASSERT_NE(dictionary, nullptr);
    // None of the expected lists has this entry, so decodeQuery must empty the dictionary before
    // filling it.
    dictionary->set(String::constant("old").object(), nullptr);
    encoding.decodeQuery(*dictionary, utf8(c.query));
    EXPECT_EQ(entriesOf(*dictionary), c.expected) << c.query;
    dictionary->release();
  }
}

// A key without a value comes back without an equals sign, and a space as %20, not as a plus.
TEST(UrlQuery, EncodingAgainGivesTheSameQuery) {
  for (const char* query : {"x=1&y", "a=1&b=2", "name=a%20b&flag", "k=%C3%A4"}) {
    Url url;
    url.setParameterString(utf8(query));
    String out;
    url.getParameterString(out);
    EXPECT_EQ(textOf(out), query);
  }
}

TEST(UrlParameters, TheQueryOfAUrlTextFillsTheParameters) {
  Url url = parsed("file:///x/a.txt?DisplayName=My%20File.txt&n=1");
  EXPECT_EQ(textOf(url.getPath()), "x/a.txt");
  ASSERT_TRUE(url.hasParameters());
  EXPECT_EQ(entriesOf(*url.getParameters()), (Entries{{"DisplayName", "My File.txt"}, {"n", "1"}}));
  // The second argument chooses whether the query is part of the text; the space is escaped again
  // on the way out.
  EXPECT_EQ(urlText(url, true), "file:///x/a.txt?DisplayName=My%20File.txt&n=1");
  EXPECT_EQ(urlText(url, false), "file:///x/a.txt");
  // Everything after the first "?" is the query.
  url.setUrl(utf8("file:///y?q=a?b"), IUrlBase::kFile);
  // The entries of the first URL are gone: a new query replaces the old parameters and is not
  // merged into them.
  EXPECT_EQ(entriesOf(*url.getParameters()), (Entries{{"q", "a?b"}}));
}

// The question mark decides: without one setUrl leaves the parameters alone, while one with
// nothing after it clears them.
TEST(UrlParameters, ATextWithoutAQueryKeepsThePreviousParameters) {
  Url url = parsed("file:///x?k=v");
  url.setUrl(utf8("file:///other/place"), IUrlBase::kFile);
  EXPECT_EQ(urlText(url, true), "file:///other/place?k=v");
  url.setUrl(utf8("file:///third?"), IUrlBase::kFile);
  EXPECT_FALSE(url.hasParameters()) << "an empty query empties them";
  EXPECT_EQ(urlText(url, true), "file:///third");
}

TEST(UrlParameters, DictionaryIsMadeOnlyWhenAskedFor) {
  Url url = parsed("file:///x");
  EXPECT_FALSE(url.hasParameters());
  // Starts with text in it to show that getParameterString overwrites out even when there is
  // nothing to write.
  String out = utf8("junk");
  url.getParameterString(out);
  EXPECT_TRUE(out.isEmpty());
  IStringDictionary* parameters = url.getParameters();
  ASSERT_NE(parameters, nullptr);
  // The same dictionary is handed out again and stays with the URL, so the test does not release
  // it, and entries set through it appear in the URL's text.
  EXPECT_EQ(url.getParameters(), parameters);
  EXPECT_FALSE(url.hasParameters()) << "an empty dictionary is no parameters";
  parameters->set(String::constant("a b").object(), String::constant("c&d").object());
  EXPECT_EQ(urlText(url, true), "file:///x?a%20b=c%26d");
}

TEST(UrlParameters, FolderUrlsPutTheQueryAfterTheSlash) {
  Url url;
  url.setUrl(utf8("resource://mod/skins/?theme=dark"), IUrlBase::kDetect);
  // Detection has to look at the slash before the question mark, because the whole text ends in
  // "dark".
  EXPECT_EQ(url.getType(), IUrlBase::kFolder);
  EXPECT_EQ(urlText(url, true), "resource://mod/skins/?theme=dark");
}

}  // namespace
}  // namespace QEL
