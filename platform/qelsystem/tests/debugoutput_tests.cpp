// Debug output and warning capture, and the process exit helper.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qel/system.h"
#include "qel/text.h"
#include "testsupport/temporaryfolder.h"
#include "utf8teststring.h"

namespace {

using testfakes::Utf8TestString;

// Checks that debug text and warnings reach the installed hooks, what is left of them once the
// hooks are gone, and how the exit helper ends a process. Each fixture test passes its own record
// to both hooks as the context pointer, and the two capture functions append what arrives to it.
// The tests of the break point and of the exit need no hooks and stand outside the fixture.
struct Captured {
  std::vector<std::string> output;
  std::vector<std::pair<QEL::ModuleRef, std::string>> warnings;
};

void captureOutput(void* context, const char* text) {
  static_cast<Captured*>(context)->output.emplace_back(text);
}

void captureWarning(void* context, QEL::ModuleRef module, const char* text) {
  static_cast<Captured*>(context)->warnings.emplace_back(module, text);
}

class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QELSetDebugOutputFunction(captureOutput, &captured);
    QELSetWarningFunction(captureWarning, &captured);
  }
  void TearDown() override {
    // The hooks hold a pointer to this fixture's record, so they must go before it does; output
    // from a later test would otherwise be written to a destroyed object.
    QELSetDebugOutputFunction(nullptr, nullptr);
    QELSetWarningFunction(nullptr, nullptr);
  }

  Captured captured;
};

TEST_F(DebugOutputTest, TextReachesTheHookUnchanged) {
  QELDebugPrintCString("no newline added");
  QELDebugPrintCString("");
  // Null prints nothing, while the empty string still arrives as an entry of its own: the five
  // calls here leave three entries.
  QELDebugPrintCString(nullptr);
  const Utf8TestString greeting("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB8\n", 9);  // "Grüße 🎸\n": 9 UTF-16 units
  QELDebugPrintString(&greeting);
  QELDebugPrintString(nullptr);
  EXPECT_EQ(captured.output,
            (std::vector<std::string>{"no newline added", "", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB8\n"}));
}

TEST_F(DebugOutputTest, WarningsCarryModuleAndUtf8Text) {
  int marker = 0;
  const Utf8TestString text("caf\xC3\xA9 missing", 12);
  QELDebugReportWarning(&marker, &text);
  const Utf8TestString empty("", 0);
  QELDebugReportWarning(nullptr, &empty);
  // Null text is no report, unlike the empty text above, so three calls leave two warnings.
  QELDebugReportWarning(&marker, nullptr);
  ASSERT_EQ(captured.warnings.size(), 2u);
  EXPECT_EQ(captured.warnings[0].first, &marker);
  EXPECT_EQ(captured.warnings[0].second, "caf\xC3\xA9 missing");
  EXPECT_EQ(captured.warnings[1].second, "");
}

// Without a listener a warning report writes nothing: its text was printed
// to the debug output already, and must not show twice.
TEST_F(DebugOutputTest, RemovingTheHooksRestoresStandardError) {
  QELSetDebugOutputFunction(nullptr, nullptr);
  QELSetWarningFunction(nullptr, nullptr);
  const Utf8TestString text("disk low", 8);
  testing::internal::CaptureStderr();
  QELDebugPrintCString("plain");
  QELDebugReportWarning(nullptr, &text);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(captured.output.empty());
  EXPECT_TRUE(captured.warnings.empty());
  EXPECT_EQ(written, "plain");
}

TEST(DebugBreakPoint, DoesNothingWithoutADebugger) {
  QELDebugBreakPoint();  // would end the process with SIGTRAP if it fired
  SUCCEED();
}

TEST(DebugExitProcess, ExitsWithTheCodeAfterFlushingBufferedOutput) {
  const TestSupport::TemporaryFolder folder;
  const std::string path = folder / "exit_flush.txt";
  // The block runs in a child process, so the exit does not end the test run. The file on disk is
  // what carries the result back to this process.
  EXPECT_EXIT(
      {
        FILE* file = std::fopen(path.c_str(), "w");
        std::fputs("buffered", file);  // left open and unflushed on purpose
        QELDebugExitProcess(7);
      },
      ::testing::ExitedWithCode(7), "");
  std::ifstream written(path);
  std::stringstream content;
  content << written.rdbuf();
  EXPECT_EQ(content.str(), "buffered");
}

}  // namespace
