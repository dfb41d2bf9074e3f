/*
 * Checks bounded formatting, the debug print and warning functions, and the text form of a color.
 * The fixture installs hooks that collect output in vectors, passing itself as the context, and
 * removes them afterwards because they would otherwise point to a destroyed fixture. One test runs
 * without hooks and captures standard error instead, to see what reaches a user.
 */
#include "foundation/text/textoutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/base/modulehandle.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"
#include "qel/system.h"

namespace QEL {
namespace {

// Captures the debug output and the warnings instead of standard error.
class DebugOutputTest : public ::testing::Test {
 protected:
  struct Warning {
    ModuleRef module;
    std::string text;
  };

  void SetUp() override {
    QELSetDebugOutputFunction(
        [](void* context, const char* text) { static_cast<DebugOutputTest*>(context)->printed.push_back(text); },
        this);
    QELSetWarningFunction(
        [](void* context, ModuleRef module, const char* text) {
          // The module is recorded with the text, so a test can check which module a warning is
          // reported for.
          static_cast<DebugOutputTest*>(context)->warnings.push_back({module, text});
        },
        this);
    // The handle is global and one test replaces it, so TearDown puts this value back.
    savedModule = mainModuleHandle;
  }

  void TearDown() override {
    QELSetDebugOutputFunction(nullptr, nullptr);
    QELSetWarningFunction(nullptr, nullptr);
    mainModuleHandle = savedModule;
  }

  std::vector<std::string> printed;
  std::vector<Warning> warnings;
  ModuleRef savedModule = nullptr;
};

TEST(FormatToBufferTest, BehavesLikeBoundedPrintf) {
  char buffer[8];
  EXPECT_EQ(formatToBuffer(buffer, sizeof buffer, "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(buffer, "12-ab");

  // Truncated but terminated; the result is the length the text would need.
  EXPECT_EQ(formatToBuffer(buffer, sizeof buffer, "%s", "0123456789"), 10);
  // Eight bytes hold seven characters and the terminator, while the returned 10 is the full
  // length.
  EXPECT_STREQ(buffer, "0123456");

  // A null buffer is accepted with size 0, which merely measures the text; with any other size, as
  // in the last check, it is an error.
  EXPECT_EQ(formatToBuffer(nullptr, 0, "%s", "abc"), 3);
  EXPECT_EQ(formatToBuffer(buffer, sizeof buffer, nullptr), -1);
  EXPECT_EQ(formatToBuffer(nullptr, 4, "x"), -1);
}

TEST_F(DebugOutputTest, DebugPrintfWritesTheFormattedText) {
  debugPrintf("value %d of %s\n", 3, "seven");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], "value 3 of seven\n");
  EXPECT_TRUE(warnings.empty());
}

TEST_F(DebugOutputTest, DebugPrintfKeepsAtMost4094Characters) {
  debugPrintf("%s", std::string(6000, 'y').c_str());
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], std::string(4094, 'y'));
}

TEST_F(DebugOutputTest, DebugWarningPrintsAndReportsWithoutTrailingLineBreaks) {
  int marker = 0;
  // The address of a local serves as a recognisable module; it is compared and not dereferenced
  // here.
  mainModuleHandle = &marker;
  debugWarning("disk %s\n\n", "full");

  ASSERT_EQ(printed.size(), 1u);
  // The printed text keeps both line breaks, while the reported warning loses them.
  EXPECT_EQ(printed[0], "### Warning: disk full\n\n");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "disk full");
  EXPECT_EQ(warnings[0].module, &marker);
}

// Without any hook: what a user sees on standard error is the warning once,
// on a line of its own.
TEST(DebugWarningOutputTest, AWarningShowsOnceOnALineOfItsOwn) {
  QELSetDebugOutputFunction(nullptr, nullptr);
  QELSetWarningFunction(nullptr, nullptr);
  for (const char* text : {"The plug-in presentation could not be read", "disk full\n"}) {
    testing::internal::CaptureStderr();
    debugWarning("%s", text);
    const std::string written = testing::internal::GetCapturedStderr();
    // One input lacks a line break and the other ends in one. Cutting at the first break and
    // adding one gives the same expected form for both.
    EXPECT_EQ(written, "### Warning: " + std::string(text).substr(0, std::strcspn(text, "\n")) + "\n");
  }
}

TEST_F(DebugOutputTest, DebugWarningKeepsInnerLineBreaks) {
  debugWarning("%s", "first\nsecond\n");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "first\nsecond");

  debugWarning("%s", "\n\n");
  // A warning made of nothing but line breaks is still reported, with an empty text.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1].text, "");
}

TEST(ColorToStringTest, WritesHashTextWithAlphaOnlyWhenNotOpaque) {
  String text;
  // The top byte is the alpha. FF is opaque and left out; 80 in the second case is written last,
  // after the color digits.
  colorToString(0xFF12AB34u, text);
  EXPECT_STREQ(MutableCString::fromString(text).str(), "#12AB34");
  colorToString(0x8012AB34u, text);
  EXPECT_STREQ(MutableCString::fromString(text).str(), "#12AB3480");
}

}  // namespace
}  // namespace QEL
