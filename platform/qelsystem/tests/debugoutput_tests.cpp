// Debug output and warning capture, and the process exit helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qel/system.h"
#include "qel/text.h"

namespace {

// Only what the debug output asks of a string: its length and its UTF-8 bytes.
class Utf8String final : public QEL::IStringObject {
 public:
  Utf8String(std::string utf8, int utf16Length) : utf8_(std::move(utf8)), length_(utf16Length) {}

  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  bool isEmpty() const override { return length_ == 0; }
  int length() const override { return length_; }
  int writeBytes(uint32_t encoding, char* buffer, int size, int) const override {
    if (encoding != QEL::kEncodingUtf8 || size <= 0) {
      return 0;
    }
    const int count = std::min(static_cast<int>(utf8_.size()), size - 1);
    std::memcpy(buffer, utf8_.data(), static_cast<size_t>(count));
    buffer[count] = '\0';
    return count;
  }
  int compare(const IStringObject*, int) const override { return 0; }
  bool equals(const IStringObject*) const override { return false; }
  IStringObject* substring(int, int) const override { return nullptr; }
  QEL::IStringTokenizer* split(const IStringObject*, int) const override { return nullptr; }
  IStringObject* clone() const override { return nullptr; }
  const char16_t* characters() const override { return u""; }
  void assignChars(const char16_t*, int) override {}
  void assignBytes(uint32_t, const char*, int) override {}
  void appendChars(const char16_t*, int) override {}
  void append(const IStringObject*) override {}
  void insert(int, const IStringObject*) override {}

 private:
  std::string utf8_;
  int length_;
};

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
    QELSetDebugOutputFunction(nullptr, nullptr);
    QELSetWarningFunction(nullptr, nullptr);
  }

  Captured captured;
};

TEST_F(DebugOutputTest, TextReachesTheHookUnchanged) {
  QELDebugPrintCString("no newline added");
  QELDebugPrintCString("");
  QELDebugPrintCString(nullptr);
  const Utf8String greeting("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB8\n", 9);  // "Grüße 🎸\n": 9 UTF-16 units
  QELDebugPrintString(&greeting);
  QELDebugPrintString(nullptr);
  EXPECT_EQ(captured.output,
            (std::vector<std::string>{"no newline added", "", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB8\n"}));
}

TEST_F(DebugOutputTest, WarningsCarryModuleAndUtf8Text) {
  int marker = 0;
  const Utf8String text("caf\xC3\xA9 missing", 12);
  QELDebugReportWarning(&marker, &text);
  const Utf8String empty("", 0);
  QELDebugReportWarning(nullptr, &empty);
  QELDebugReportWarning(&marker, nullptr);
  ASSERT_EQ(captured.warnings.size(), 2u);
  EXPECT_EQ(captured.warnings[0].first, &marker);
  EXPECT_EQ(captured.warnings[0].second, "caf\xC3\xA9 missing");
  EXPECT_EQ(captured.warnings[1].second, "");
}

TEST_F(DebugOutputTest, RemovingTheHooksRestoresStandardError) {
  QELSetDebugOutputFunction(nullptr, nullptr);
  QELSetWarningFunction(nullptr, nullptr);
  const Utf8String text("disk low", 8);
  testing::internal::CaptureStderr();
  QELDebugPrintCString("plain");
  QELDebugReportWarning(nullptr, &text);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(captured.output.empty());
  EXPECT_TRUE(captured.warnings.empty());
  EXPECT_EQ(written, "plaindisk low\n");
}

TEST(DebugBreakPoint, DoesNothingWithoutADebugger) {
  QELDebugBreakPoint();  // would end the process with SIGTRAP if it fired
  SUCCEED();
}

TEST(DebugExitProcess, ExitsWithTheCodeAfterFlushingBufferedOutput) {
  const std::string path = testing::TempDir() + "qelsystem_exit_flush.txt";
  std::remove(path.c_str());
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
  std::remove(path.c_str());
}

}  // namespace
