// The notify calls running right now, so that an observer being forgotten on
// one thread can wait until another thread has left its notify. The owner
// guards it with its own mutex, the one its waits pass in.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "qel/observer.h"

namespace QEL {

class DeliveriesInFlight {
 public:
  // Both with the owner's mutex held.
  void begin(IObserver* observer) { running_.push_back({observer, std::this_thread::get_id()}); }
  void end(IObserver* observer) {
    const auto self = std::this_thread::get_id();
    // The latest entry of this thread: nested deliveries end first.
    auto found = std::find_if(running_.rbegin(), running_.rend(), [&](const Running& entry) {
      return entry.observer == observer && entry.thread == self;
    });
    if (found != running_.rend()) {
      running_.erase(std::next(found).base());
    }
    ended_.notify_all();
  }

  // Waits, with the owner's mutex held through lock, until no other thread
  // is inside the observer's notify. The calling thread's own deliveries do
  // not count: an observer may forget itself (or be freed) from its notify.
  void waitForOthers(std::unique_lock<std::mutex>& lock, IObserver* observer) {
    const auto self = std::this_thread::get_id();
    ended_.wait(lock, [&] {
      return std::none_of(running_.begin(), running_.end(), [&](const Running& entry) {
        return entry.observer == observer && entry.thread != self;
      });
    });
  }

 private:
  struct Running {
    IObserver* observer;
    std::thread::id thread;
  };
  std::vector<Running> running_;
  std::condition_variable ended_;
};

}  // namespace QEL
