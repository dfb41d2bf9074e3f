// Colour text of the graphics helper.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "qel/graphics.h"

namespace {

// The flag bit that asks colorToText to append the alpha digits. The cases below also pass it
// together with 2 and expect the same text as for the bit alone.
constexpr int kWithAlpha = 1;

// Colours hold alpha in the top byte, the text puts it last: 0x801A2B3C with kWithAlpha becomes
// "#1A2B3C80". A fully opaque colour stays at seven characters even with the flag.
struct ColourCase {
  const char* name;
  uint32_t colour;
  int flags;
  const char* text;
};

// gtest finds this through the namespace of ColourCase, so it has to stay beside the type; a
// failing case is then reported by its name instead of its raw bytes.
void PrintTo(const ColourCase& testCase, std::ostream* out) { *out << testCase.name; }


class ColourTextTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourTextTest, WritesTheTextAndParsesItBack) {
  const ColourCase& testCase = GetParam();
  QEL::IGraphicsHelper* helper = QELGetGraphicsHelper();
  char buffer[16];
  ASSERT_TRUE(helper->colorToText(testCase.colour, buffer, sizeof buffer, testCase.flags));
  EXPECT_STREQ(buffer, testCase.text);

  // A value that no case expects, so a parse that reports success without writing the colour fails
  // the test.
  uint32_t parsed = 0x12345678;
  ASSERT_TRUE(helper->parseColor(parsed, testCase.text));
  // Without alpha in the text the colour comes back opaque.
  const bool alphaWritten = std::string(testCase.text).size() == 9;
  // The round trip loses alpha that was not written: 0x801A2B3C gives "#1A2B3C" and comes back as
  // 0xFF1A2B3C.
  EXPECT_EQ(parsed, alphaWritten ? testCase.colour : (testCase.colour | 0xFF000000u));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourTextTest,
    ::testing::Values(ColourCase{"Black", 0xFF000000u, 0, "#000000"},
                      ColourCase{"OpaqueWithAlphaFlag", 0xFFFFFFFFu, kWithAlpha, "#FFFFFF"},
                      ColourCase{"UpperCaseDigits", 0xFF1A2B3Cu, 0, "#1A2B3C"},
                      ColourCase{"AlphaOnlyOnRequest", 0x801A2B3Cu, 0, "#1A2B3C"},
                      ColourCase{"AlphaLast", 0x801A2B3Cu, kWithAlpha, "#1A2B3C80"},
                      ColourCase{"Transparent", 0x00ABCDEFu, kWithAlpha, "#ABCDEF00"},
                      ColourCase{"OtherFlagBitsIgnored", 0x0F0000F0u, kWithAlpha | 2, "#0000F00F"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(ColourParse, AcceptsHexDigitsOfEitherCase) {
  QEL::IGraphicsHelper* helper = QELGetGraphicsHelper();
  uint32_t colour = 0;
  ASSERT_TRUE(helper->parseColor(colour, "#a1B2c3"));
  EXPECT_EQ(colour, 0xFFA1B2C3u);
  ASSERT_TRUE(helper->parseColor(colour, "#a1b2c3d4"));
  EXPECT_EQ(colour, 0xD4A1B2C3u);
}

TEST(ColourParse, RejectsMalformedTextAndKeepsTheColour) {
  QEL::IGraphicsHelper* helper = QELGetGraphicsHelper();
  // Besides wrong lengths, the list holds texts of the right length that a general number parser
  // might let through, such as "#-12345" and "#0x1234", each seven characters long.
  for (const char* text : {"", "#", "123456", "#12345", "#1234567", "#123456789", "#12345G", " #123456",
                           "#123456 ", "#12 456", "#-12345", "#0x1234", "##123456", "#123456\n"}) {
    uint32_t colour = 0xCAFEBABE;
    EXPECT_FALSE(helper->parseColor(colour, text)) << '"' << text << '"';
    EXPECT_EQ(colour, 0xCAFEBABEu) << '"' << text << '"';
  }
  uint32_t colour = 0xCAFEBABE;
  EXPECT_FALSE(helper->parseColor(colour, nullptr));
  EXPECT_EQ(colour, 0xCAFEBABEu);
}

TEST(ColourText, TooSmallBufferIsEmptiedAndRefused) {
  QEL::IGraphicsHelper* helper = QELGetGraphicsHelper();
  char buffer[16] = "untouched";
  // Seven characters and the terminator need eight bytes; with alpha, ten.
  EXPECT_FALSE(helper->colorToText(0xFF102030u, buffer, 7, 0));
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(helper->colorToText(0xFF102030u, buffer, 8, 0));
  EXPECT_STREQ(buffer, "#102030");
  EXPECT_FALSE(helper->colorToText(0x40102030u, buffer, 9, kWithAlpha));
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(helper->colorToText(0x40102030u, buffer, 10, kWithAlpha));
  EXPECT_STREQ(buffer, "#10203040");

  buffer[0] = 'x';
  EXPECT_FALSE(helper->colorToText(0xFF102030u, buffer, 0, 0));
  EXPECT_EQ(buffer[0], 'x');  // a zero size allows no write at all
  EXPECT_FALSE(helper->colorToText(0xFF102030u, buffer, -5, 0));
  EXPECT_FALSE(helper->colorToText(0xFF102030u, nullptr, 16, 0));
}

TEST(GraphicsHelperService, IsOneProcessWideObject) {
  QEL::IGraphicsHelper* helper = QELGetGraphicsHelper();
  ASSERT_NE(helper, nullptr);
  // Callers may compare or keep the pointer, because a second request gives the same object.
  EXPECT_EQ(helper, QELGetGraphicsHelper());
  void* unknown = nullptr;
  EXPECT_EQ(helper->queryInterface(QEL::kIUnknownUID, &unknown), QEL::kResultOk);
  // The identity interface must have the very address of the helper, not that of another base
  // class inside the object.
  EXPECT_EQ(unknown, helper);
}

}  // namespace
