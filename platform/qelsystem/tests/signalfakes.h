// Small stand-ins for framework objects: a message that counts its releases,
// an observer that logs what it is told, and a subject that is only an address.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "qel/system.h"

namespace testfakes {

// Shared by the messages of one test, so a test can check that every message
// it handed over was released exactly once.
struct ReleaseCounter {
  std::atomic<int> destroyed{0};
};

class CountingMessage final : public QEL::IMessage {
 public:
  // One reference, like a freshly made framework message.
  static CountingMessage* create(std::string id, ReleaseCounter* counter, int64_t arg0 = 0, int64_t arg1 = 0) {
    return new CountingMessage(std::move(id), counter, arg0, arg1);
  }

  QEL::tresult queryInterface(const QEL::UID& interfaceID, void** obj) override {
    if (interfaceID == QEL::kIUnknownUID || interfaceID == QEL::IMessage::iid) {
      retain();
      *obj = static_cast<QEL::IMessage*>(this);
      return QEL::kResultOk;
    }
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++count_; }
  uint32_t release() override {
    const uint32_t remaining = --count_;
    if (remaining == 0) {
      if (counter_ != nullptr) {
        counter_->destroyed++;
      }
      delete this;
    }
    return remaining;
  }
  const char* getID() const override { return id_.c_str(); }
  int getArgCount() const override { return 2; }
  const QEL::VariantRecord& getArg(int index) const override {
    static const QEL::VariantRecord empty;
    return index >= 0 && index < 2 ? args_[index] : empty;
  }

  int64_t arg(int index) const { return args_[index].intValue; }
  uint32_t count() const { return count_; }

 private:
  CountingMessage(std::string id, ReleaseCounter* counter, int64_t arg0, int64_t arg1)
      : id_(std::move(id)), counter_(counter) {
    args_[0].type = QEL::VariantRecord::kInt;
    args_[0].intValue = arg0;
    args_[1].type = QEL::VariantRecord::kInt;
    args_[1].intValue = arg1;
  }
  ~CountingMessage() = default;

  std::string id_;
  ReleaseCounter* counter_;
  QEL::VariantRecord args_[2];
  std::atomic<uint32_t> count_{1};
};

class FakeSubject final : public QEL::ISubject {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void addObserver(QEL::IObserver* observer) override { QELGetSignalHandler()->addObserver(this, observer); }
  void removeObserver(QEL::IObserver* observer) override { QELGetSignalHandler()->removeObserver(this, observer); }
  void signal(QEL::IMessage* message) override { QELGetSignalHandler()->signal(this, message); }
  void deferSignal(QEL::IMessage* message) override { QELGetSignalHandler()->deferSignal(this, message); }

  ~FakeSubject() { QELGetSignalHandler()->forgetSubject(this); }
};

// Appends "<name>:<message id>" to a shared log for every notify, then runs
// the optional reaction (which is how tests change the lists mid-delivery).
class RecordingObserver final : public QEL::IObserver {
 public:
  using Reaction = std::function<void(QEL::ISubject*, QEL::IMessage*)>;

  RecordingObserver(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  ~RecordingObserver() { QELGetSignalHandler()->forgetObserver(this); }

  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override {
    lastSubject = subject;
    log_->push_back(name_ + ":" + message->getID());
    if (reaction) {
      reaction(subject, message);
    }
  }

  Reaction reaction;
  QEL::ISubject* lastSubject = nullptr;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

}  // namespace testfakes
