#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sdk/base/crc32.h"
#include "sdk/base/sdkclock.h"
#include "sdk/base/tests/tracecapture.h"
#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"

namespace korsdk {
namespace {

std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The published check values of the catalogue of CRC parameters for the
// input "123456789": CRC-32/ISO-HDLC, and CRC-32/JAMCRC (the same register
// without the final inversion, which USB DFU 1.1 uses for dwCRC).
TEST(Crc32, MatchesThePublishedCheckValues) {
  EXPECT_EQ(standardCrc32(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(dfuSuffixCrc(bytesOf("123456789")), 0x340BC6D9u);
}

TEST(Crc32, CarriesOverPiecesIncludingEmptyOnes) {
  const std::string_view text = "The quick brown fox jumps over the lazy dog";
  uint32_t crc = standardCrc32(bytesOf(text.substr(0, 10)));
  crc = standardCrc32({}, crc);
  crc = standardCrc32(bytesOf(text.substr(10)), crc);
  EXPECT_EQ(crc, standardCrc32(bytesOf(text)));
  EXPECT_EQ(crc, 0x414FA339u);
  EXPECT_EQ(standardCrc32({}), 0u);
}

TEST(Utf16ToUtf8, ConvertsAndStopsAtTheFirstUnpairedSurrogate) {
  struct Case {
    std::u16string input;
    std::string output;
    bool complete;
  };
  const Case cases[] = {
      {u"GUID={14CF0AEA}\n", "GUID={14CF0AEA}\n", true},
      {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac", true},
      {u"a\U0001F3B8b", "a\xf0\x9f\x8e\xb8" "b", true},
      {std::u16string(u"ab") + char16_t(0xD83C), "ab", false},
      {std::u16string(u"ab") + char16_t(0xD83C) + u"cd", "ab", false},
      {std::u16string(u"x") + char16_t(0xDF38) + u"y", "x", false},
      {u"", "", true},
  };
  for (const Case& item : cases) {
    bool complete = !item.complete;
    EXPECT_EQ(utf16ToUtf8(item.input, &complete), item.output);
    EXPECT_EQ(complete, item.complete);
  }
}

TEST(Trace, WritesOnlyLinesAtOrBelowTheModuleLevel) {
  testing::TraceCapture capture;
  TraceModule module("Test");
  EXPECT_EQ(module.level(), kTraceInfo);
  trace(module, kTraceError, "korsdk::Thing::Do", "value {} of {:#x}", 7, 255);
  trace(module, kTraceStateChange, "korsdk::Thing::Do", "not written");
  module.setLevel(kTraceCall);
  trace(module, kTraceCall, "korsdk::Thing::Do", "written now");

  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0].text, "korsdk::Thing::Do: value 7 of 0xff");
  EXPECT_EQ(capture.lines()[0].level, kTraceError);
  EXPECT_EQ(capture.lines()[0].module, "Test");
  EXPECT_EQ(capture.lines()[1].text, "korsdk::Thing::Do: written now");
  EXPECT_EQ(globalTrace().name(), "Global");
  EXPECT_EQ(dfuApiTrace().name(), "DFUAPI");
  EXPECT_EQ(globalTrace().level(), kTraceInfo);
  EXPECT_EQ(dfuApiTrace().level(), kTraceInfo);
}

TEST(SdkClock, AWaitOnTheMonotonicClockIsNeverShorterThanAskedAndAStopEndsItEarly) {
  // Whole milliseconds read at both ends of a wait made some waits of 1 ms
  // last 0 ms; a device that stalls a poll sent before its bwPollTimeout
  // fails the download then. Real time, so only the lower bound is checked.
  SdkClock& clock = sdkClock();
  std::mutex mutex;
  std::condition_variable changed;
  std::unique_lock<std::mutex> lock(mutex);
  int64_t shortest = INT64_MAX;
  for (int wait = 0; wait < 200; ++wait) {
    const int64_t asked = 300 + 7 * (wait % 100);  // 0.3 ms to about 1 ms, across millisecond edges
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(clock.WaitAtLeastUs(lock, changed, asked, [] { return false; }));
    const int64_t waited =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    shortest = std::min(shortest, waited - asked * 1000);
  }
  EXPECT_GE(shortest, 0) << "a wait ended " << -shortest << " ns early";
  bool stop = true;
  EXPECT_TRUE(clock.WaitAtLeastUs(lock, changed, int64_t(3600) * 1000 * 1000, [&stop] { return stop; }));
}

}  // namespace
}  // namespace korsdk
