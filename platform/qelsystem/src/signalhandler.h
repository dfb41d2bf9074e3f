// The process-wide signal handler: observer lists plus the post queue. It is
// never destroyed, because objects forget themselves here from exit handlers
// that may run after every static destructor.
#pragma once

#include "observerregistry.h"
#include "postqueue.h"
#include "qel/system.h"

namespace QEL {

class SignalHandler final : public ISignalHandler {
 public:
  static SignalHandler& instance();

  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  void addObserver(ISubject* subject, IObserver* observer) override;
  void removeObserver(ISubject* subject, IObserver* observer) override;
  void signal(ISubject* subject, IMessage* message) override;
  void deferSignal(ISubject* subject, IMessage* message) override;
  void changed(ISubject* subject) override;
  void forgetSubject(ISubject* subject) override;
  void post(IObserver* target, IMessage* message, int32_t delay) override;
  void forgetObserver(IObserver* observer) override;

  int dispatch() override;
  int64_t millisecondsUntilNextPost() override;
  int wakeupDescriptor() override;
  int dispatchDueBy(int64_t tick) override;

 private:
  SignalHandler() = default;
  ~SignalHandler() = default;

  int deliver(const PostQueue::Pass& pass);

  ObserverRegistry observers_;
  PostQueue queue_;
};

}  // namespace QEL
