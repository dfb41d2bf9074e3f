#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/runtime/coretime.h"
#include "families/bootloader/messages/bootloadermessages.h"
#include "families/interfaces/devicechannel.h"

// A device channel that records what the transport writes and answers what
// the test scripts.
class ScriptedChannel final : public DeviceChannel {
public:
  void SetReceiver(FrameReceiver* receiver) override {
    std::lock_guard guard(mutex_);
    receiver_ = receiver;
  }
  void ClearReceiver() override {
    std::lock_guard guard(mutex_);
    receiver_ = nullptr;
    ++clears_;
  }
  int32_t Write(const uint8_t* data, size_t length) override {
    std::lock_guard guard(mutex_);
    if (writeResult_ != 0) return writeResult_;
    written_.emplace_back(data, data + length);
    return 0;
  }
  // The reply set by replyWith, or none (0 bytes: as a channel that lets a
  // wait run out without saying so). With holdExchanges, waits first until
  // the test releases it, as a device read waits for its reply.
  int32_t WriteRead(uint8_t* reply, size_t capacity, const uint8_t* data, size_t length, size_t* received) override {
    std::unique_lock guard(mutex_);
    *received = 0;
    if (writeResult_ != 0) return writeResult_;
    written_.emplace_back(data, data + length);
    ++exchanges_;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !holding_; });
    const size_t count = std::min(capacity, nextReply_.size());
    std::copy_n(nextReply_.begin(), count, reply);
    *received = count;
    return 0;
  }
  std::vector<std::vector<uint8_t>> ReadPending(size_t maxReports) override {
    std::lock_guard guard(mutex_);
    std::vector<std::vector<uint8_t>> reports;
    while (!pending_.empty() && reports.size() < maxReports) {
      reports.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
    return reports;
  }

  // While busy, a send from the host's step finds the device in another
  // thread's exchange: it answers so and does nothing.
  int32_t SendFrames(const std::vector<std::vector<uint8_t>>& frames,
                     std::vector<std::vector<uint8_t>>* earlier) override {
    {
      std::lock_guard guard(mutex_);
      if (busy_) {
        ++busyAnswers_;
        return kBusy;
      }
    }
    return DeviceChannel::SendFrames(frames, earlier);
  }
  void setBusy(bool busy) {
    std::lock_guard guard(mutex_);
    busy_ = busy;
  }
  int busyAnswers() {
    std::lock_guard guard(mutex_);
    return busyAnswers_;
  }

  // Reports the device sent that nobody has read yet.
  void sendLater(std::vector<uint8_t> report) {
    std::lock_guard guard(mutex_);
    pending_.push_back(std::move(report));
  }
  // What the host's poll would read now.
  std::vector<std::vector<uint8_t>> takePending() { return ReadPending(SIZE_MAX); }
  void holdExchanges(bool hold) {
    std::lock_guard guard(mutex_);
    holding_ = hold;
    changed_.notify_all();
  }
  void waitForExchanges(int count) {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [&] { return exchanges_ >= count; });
  }

  void failWrites(int32_t result) {
    std::lock_guard guard(mutex_);
    writeResult_ = result;
  }
  void replyWith(std::vector<uint8_t> report) {
    std::lock_guard guard(mutex_);
    nextReply_ = std::move(report);
  }
  std::vector<std::vector<uint8_t>> written() {
    std::lock_guard guard(mutex_);
    return written_;
  }
  size_t writeCount() {
    std::lock_guard guard(mutex_);
    return written_.size();
  }
  FrameReceiver* receiver() {
    std::lock_guard guard(mutex_);
    return receiver_;
  }
  int clears() {
    std::lock_guard guard(mutex_);
    return clears_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool busy_ = false;
  int busyAnswers_ = 0;
  int exchanges_ = 0;
  std::deque<std::vector<uint8_t>> pending_;
  FrameReceiver* receiver_ = nullptr;
  int32_t writeResult_ = 0;
  int clears_ = 0;
  std::vector<uint8_t> nextReply_;
  std::vector<std::vector<uint8_t>> written_;
};

// The plug-in's clock, held by the test for as long as it runs.
class TestClock {
public:
  explicit TestClock(int64_t start) : previous_(coreSetTimeSource(&read)) { now = start; }
  ~TestClock() { coreSetTimeSource(previous_); }
  static inline std::atomic<int64_t> now{0};

private:
  static int64_t read() { return now; }
  CoreTimeSource previous_;
};

// One frame tagged 0x35 carrying the whole message, padded to an input report.
inline std::vector<uint8_t> replyReport(const BootloaderMessage& message) {
  const std::string bytes = bootloader::serialize(message);
  std::vector<uint8_t> report(64, 0);
  report[1] = 0x35;
  report[2] = uint8_t(bytes.size() >> 8);
  report[3] = uint8_t(bytes.size());
  std::copy(bytes.begin(), bytes.end(), report.begin() + 4);
  return report;
}

inline BootloaderMessage statusMessage(UpdateStatus::Status status) {
  BootloaderMessage message;
  message.mutable_updatestatus()->set_status(status);
  return message;
}
