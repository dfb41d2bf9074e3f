// The logger: levels from severities, time stamps, the bound on kept
// events, listeners and the references to the events' strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/logger.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "qel/text.h"

namespace {

int64_t fixedTime(void*) { return 1'700'000'000'123; }  // 2023-11-14 22:13:20.123 UTC

QEL::IStringObject* text(const char* value) {
  // A clone is filled, so the string that QELGetEmptyString hands out is not written to. The
  // caller owns the new object and must release it.
  QEL::IStringObject* object = QELGetEmptyString()->clone();
  object->assignBytes(QEL::kEncodingUtf8, value, -1);
  return object;
}

std::string utf8(const QEL::IStringObject* value) {
  char buffer[256];
  value->writeBytes(QEL::kEncodingUtf8, buffer, sizeof buffer, 0);
  return buffer;
}

// Copies each message into a std::string during the call, so it holds no reference to the event's
// strings afterwards.
class Listener final : public QEL::RefCountedObject<QEL::ILogListener> {
 public:
  void onLogEvent(const QEL::LogEventRecord& event) override { messages.push_back(utf8(event.message)); }
  std::vector<std::string> messages;
};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The logger is shared by the whole process, so events left by earlier tests would upset the
    // counts and indices here.
    logger->clear();
    QELSetSystemTimeFunction(fixedTime, nullptr);
    // The string to append to travels as the context pointer, which lets a lambda without captures
    // reach this fixture's member.
    QELSetDebugOutputFunction([](void* context, const char* line) { static_cast<std::string*>(context)->append(line); },
                              &output);
  }
  void TearDown() override {
    // Both functions are taken out while output still exists; the members are destroyed only after
    // TearDown.
    QELSetDebugOutputFunction(nullptr, nullptr);
    QELSetSystemTimeFunction(nullptr, nullptr);
    logger->clear();
  }

  QEL::ILogger* logger = QELGetLogger();
  std::string output;
};

TEST_F(LoggerTest, EventsAreKeptStampedAndWrittenWithTheirLevel) {
  struct Case {
    int32_t severity;
    uint8_t level;
    const char* prefix;
  };
  // Severity 0 maps to level 3 and 1 to level 2, while 2 and the out-of-range -5 both end as level
  // 1, an error.
  const Case cases[] = {{0, 3, "[info] "}, {1, 2, "[warning] "}, {2, 1, "[error] "}, {-5, 1, "[error] "}};
  for (const Case& testCase : cases) {
    QEL::IStringObject* message = text("Welcome to Gearbay!");
    QEL::LogEventRecord event;
    event.severity = testCase.severity;
    event.level = 0;  // the severity decides
    event.message = message;
    logger->log(event);
    message->release();  // the logger keeps its own reference
    QEL::LogEventRecord kept;
    // Index 0 is the oldest event, so the one just logged is at the count minus one.
    ASSERT_TRUE(logger->getEntry(kept, logger->countEntries() - 1));
    EXPECT_EQ(kept.level, testCase.level);
    EXPECT_EQ(utf8(kept.message), "Welcome to Gearbay!");
    // The event was logged without a time, so these fields come from fixedTime.
    EXPECT_EQ(kept.time.year, 2023);
    EXPECT_EQ(kept.time.month, 11);
    EXPECT_EQ(kept.time.millisecond, 123);
    EXPECT_NE(output.find(std::string(testCase.prefix) + "Welcome to Gearbay!\n"), std::string::npos);
  }
  // A time the caller gave stands.
  QEL::LogEventRecord stamped;
  // Setting the year alone is enough for the time to count as given, though its other fields keep
  // their defaults.
  stamped.time.year = 2020;
  logger->log(stamped);
  QEL::LogEventRecord kept;
  logger->getEntry(kept, logger->countEntries() - 1);
  EXPECT_EQ(kept.time.year, 2020);
  // Valid indices end at the count minus one; the count itself is refused.
  EXPECT_FALSE(logger->getEntry(kept, logger->countEntries()));
}

TEST_F(LoggerTest, OnlyTheNewestEventsAreKeptAndListenersHearEveryOne) {
  Listener listener;
  ASSERT_EQ(logger->addListener(&listener), QEL::kResultOk);
  // Adding the same listener again changes nothing. Were it registered twice, the number of
  // messages checked below would double.
  EXPECT_EQ(logger->addListener(&listener), QEL::kResultFalse);
  for (int index = 0; index < QEL::ILogger::kMaxEntries + 5; ++index) {
    QEL::IStringObject* message = text(std::to_string(index).c_str());
    QEL::LogEventRecord event;
    event.message = message;
    logger->log(event);
    message->release();
  }
  EXPECT_EQ(logger->countEntries(), QEL::ILogger::kMaxEntries);
  QEL::LogEventRecord oldest;
  ASSERT_TRUE(logger->getEntry(oldest, 0));
  // Events 0 to 4 were pushed out by the five beyond the bound, which leaves 5 as the oldest.
  EXPECT_EQ(utf8(oldest.message), "5");
  EXPECT_EQ(listener.messages.size(), size_t(QEL::ILogger::kMaxEntries + 5));
  // The listener is a local object, so it must be removed before the test returns.
  EXPECT_EQ(logger->removeListener(&listener), QEL::kResultOk);
  EXPECT_EQ(logger->removeListener(&listener), QEL::kResultFalse);
}

}  // namespace
