// The single-instance lock: an exclusive flock on a file of the user's, and a
// Unix socket beside it on which the holder takes later command lines.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "qel/instance.h"
#include "qel/refcountedobject.h"

namespace QEL {

class IPCSemaphore final : public RefCountedObject<IIPCSemaphore> {
 public:
  IPCSemaphore() = default;

  tresult create(const char* name) override;
  void receiveArguments(IObserver* target) override;
  void close() override;

 private:
  ~IPCSemaphore() override;

  void openSocket();
  void serve();                       // the receiving thread
  void takeConnection(int connection);
  void stopThread();

  int lockFd_ = -1;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::string socketPath_;
  std::thread receiver_;
  std::mutex targetMutex_;
  IObserver* target_ = nullptr;
};

}  // namespace QEL
