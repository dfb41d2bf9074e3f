#include "foundation/text/uidtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"

namespace QEL {
namespace {

constexpr UID kIUnknown = makeUID(0x00000000, 0x0000, 0x0000, 0xC000, 0x000000000046);
constexpr const char* kIUnknownText = "{00000000-0000-0000-C000-000000000046}";
constexpr UID kPattern = makeUID(0x12345678, 0x9ABC, 0xDEF0, 0x1122, 0x334455667788);

std::string formatted(const UID& uid) {
  char buffer[kUIDTextBufferSize];
  formatUID(uid, buffer);
  return buffer;
}

TEST(UIDTextTest, FormatsUpperCaseBraceText) {
  EXPECT_EQ(formatted(kIUnknown), kIUnknownText);
  EXPECT_EQ(formatted(makeUID(0xFFFFFFFF, 0xABCD, 0x00EF, 0x0A0B, 0xFFFFFFFFFFFF)),
            "{FFFFFFFF-ABCD-00EF-0A0B-FFFFFFFFFFFF}");
  EXPECT_EQ(formatted(kPattern).size(), 38u);
}

TEST(UIDTextTest, ParsesWhatItFormats) {
  const UID uids[] = {kIUnknown, kPattern, makeUID(0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFFFFFF),
                      makeUID(0x80000001, 0x0001, 0x8000, 0x00FF, 0xFF00000000FF)};
  for (const UID& uid : uids) {
    UID parsed{};
    ASSERT_TRUE(parseUID(parsed, formatted(uid).c_str())) << formatted(uid);
    EXPECT_EQ(parsed, uid) << formatted(uid);
  }
}

TEST(UIDTextTest, AcceptedForms) {
  struct Case {
    const char* text;
    UID expected;
  } cases[] = {
      {"{00000000-0000-0000-C000-000000000046}", kIUnknown},
      // All eleven fields are read before the closing brace.
      {"{00000000-0000-0000-C000-000000000046", kIUnknown},
      {"{12345678-9abc-def0-1122-334455667788}", kPattern},
      // A field may be shorter than its width, as with the scanning format.
      {"{0-0-0-C000-000000000046}", kIUnknown},
      {"{00000000-0000-0000-C000-000000000046}trailing", kIUnknown},
  };
  for (const Case& c : cases) {
    UID parsed{};
    EXPECT_TRUE(parseUID(parsed, c.text)) << c.text;
    EXPECT_EQ(parsed, c.expected) << c.text;
  }
}

TEST(UIDTextTest, RejectedFormsLeaveTheUIDUnchanged) {
  const char* cases[] = {
      nullptr,
      "",
      "00000000-0000-0000-C000-000000000046",    // no opening brace
      "{00000000-0000-0000-C000-0000000000}",    // ten fields
      "{00000000-0000-0000-C000}",               // five fields
      "{00000000-0000-0000-C000-}",              // no data after the last dash
      "{000000000-0000-0000-C000-000000000046}",  // first field too long
      "{00000000-00000-0000-C000-000000000046}",  // second field too long
      "{00000000-0000-0000-C0000-00000000046}",   // fourth group too long
      "{00000000_0000-0000-C000-000000000046}",   // wrong separator
      " {00000000-0000-0000-C000-000000000046}",  // leading space
      "{ 0000000-0000-0000-C000-000000000046}",   // space inside a field
      "{0x000000-0000-0000-C000-000000000046}",   // hexadecimal prefix
      "{+0000000-0000-0000-C000-000000000046}",   // sign
      "{-0000000-0000-0000-C000-000000000046}",   // sign
      "{0000000G-0000-0000-C000-000000000046}",   // not a hex digit
      "{00000000-0000-0000-C000-0000000000G6}",   // the last byte starts with no hex digit
  };
  for (const char* text : cases) {
    UID uid = kPattern;
    EXPECT_FALSE(parseUID(uid, text)) << (text != nullptr ? text : "(null)");
    EXPECT_EQ(uid, kPattern) << (text != nullptr ? text : "(null)");
  }
}

TEST(UIDTextTest, StringForms) {
  String text;
  formatUID(kPattern, text);
  EXPECT_STREQ(MutableCString::fromString(text).str(), "{12345678-9ABC-DEF0-1122-334455667788}");

  UID parsed{};
  EXPECT_TRUE(parseUID(parsed, text));
  EXPECT_EQ(parsed, kPattern);

  UID unchanged = kPattern;
  EXPECT_FALSE(parseUID(unchanged, String("{1234}")));
  EXPECT_FALSE(parseUID(unchanged, String()));
  EXPECT_EQ(unchanged, kPattern);

  // Only the first 127 characters of a long text are read.
  String longText(std::string(200, '{').c_str());
  EXPECT_FALSE(parseUID(unchanged, longText));
}

TEST(UIDTextTest, NewUIDStringsAreDistinctParsableTexts) {
  String first, second;
  newUIDString(first);
  newUIDString(second);
  EXPECT_EQ(first.length(), 38);
  EXPECT_FALSE(first == second);
  UID parsed{};
  EXPECT_TRUE(parseUID(parsed, first));
  String again;
  EXPECT_TRUE(formatUID(parsed, again) == first);
}

}  // namespace
}  // namespace QEL
