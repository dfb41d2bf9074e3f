// An event descriptor that is readable while the manager has pending work.
#pragma once

namespace Deziv {

class PendingSignal {
 public:
  PendingSignal();
  ~PendingSignal();
  PendingSignal(const PendingSignal&) = delete;
  PendingSignal& operator=(const PendingSignal&) = delete;

  void raise();
  void clear();
  int descriptor() const { return fd_; }

 private:
  int fd_;
};

}  // namespace Deziv
