// GLib's default main context serviced from our event loop: GTK's window
// system connection, redraws and its own time-outs run from our passes, so
// our loop stays the loop and a modal run of ours is a modal run for GTK
// as well. Main thread only.
#pragma once

#include <glib.h>

#include <vector>

#include "mergedcontext.h"

namespace QEL {

class GlibContextMerge final : public MergedContext {
 public:
  // Takes the default context for this thread; false when another thread
  // owns it.
  bool acquire();
  void prepare(std::vector<pollfd>& descriptors, int& timeout) override;
  void dispatch(pollfd* descriptors, int count) override;

 private:
  struct Pending {
    gint priority;
    std::vector<GPollFD> polled;
  };

  GMainContext* context_ = nullptr;
  // One per wait that prepared and has not dispatched yet: a GTK callback
  // that opens a modal run of ours nests a wait inside dispatch.
  std::vector<Pending> pending_;
};

}  // namespace QEL
