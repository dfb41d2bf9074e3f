// Another loop's sources serviced from our event loop: its descriptors are
// polled with ours and its time-out bounds our sleep, so that a toolkit's
// main context (GLib's, under the window presenter) runs without a loop of
// its own. Main thread only.
#pragma once

#include <poll.h>

#include <vector>

namespace QEL {

class MergedContext {
 public:
  // Before the loop sleeps: appends its descriptors and may shorten the
  // time-out (milliseconds, -1 without end).
  virtual void prepare(std::vector<pollfd>& descriptors, int& timeout) = 0;
  // After the sleep, whether or not anything was ready: its descriptors as
  // prepare appended them, with what poll reported; runs what is due.
  virtual void dispatch(pollfd* descriptors, int count) = 0;

 protected:
  ~MergedContext() = default;
};

}  // namespace QEL
