/*
 * Folds GLib's main context into an outer poll loop. acquire must succeed first; then prepare adds
 * GLib's descriptors and shortens the wait, and after polling dispatch hands the results back and
 * runs what is ready. Both share a stack, so waits must pair up, the innermost dispatched first.
 */
#include "gtk/glibcontextmerge.h"

#include <algorithm>

namespace QEL {

bool GlibContextMerge::acquire() {
  context_ = g_main_context_default();
  return g_main_context_acquire(context_) != FALSE;
}

void GlibContextMerge::prepare(std::vector<pollfd>& descriptors, int& timeout) {
  Pending pending{0, {}};
  if (context_ == nullptr) {
    // Pushed even without a context, so that dispatch pops one entry for each prepare.
    pending_.push_back(std::move(pending));
    return;
  }
  const gboolean ready = g_main_context_prepare(context_, &pending.priority);
  gint glibTimeout = -1;
  pending.polled.resize(8);
  // With 8 slots and 11 needed, the second query gets 11 and ends the loop.
  for (;;) {
    const gint needed = g_main_context_query(context_, pending.priority, &glibTimeout, pending.polled.data(),
                                             static_cast<gint>(pending.polled.size()));
    if (needed <= static_cast<gint>(pending.polled.size())) {
      pending.polled.resize(static_cast<size_t>(needed));
      break;
    }
    pending.polled.resize(static_cast<size_t>(needed));
  }
  if (ready != FALSE) {
    glibTimeout = 0;
  }
  if (glibTimeout >= 0 && (timeout < 0 || glibTimeout < timeout)) {
    timeout = glibTimeout;
  }
  for (const GPollFD& entry : pending.polled) {
    descriptors.push_back(pollfd{entry.fd, static_cast<short>(entry.events), 0});
  }
  pending_.push_back(std::move(pending));
}

void GlibContextMerge::dispatch(pollfd* descriptors, int count) {
  if (pending_.empty()) {
    return;
  }
  // Popped before dispatching, since a callback may nest a prepare and dispatch of its own.
  Pending pending = std::move(pending_.back());
  pending_.pop_back();
  if (context_ == nullptr) {
    return;
  }
  const size_t polled = std::min(pending.polled.size(), static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < polled; ++i) {
    pending.polled[i].revents = static_cast<gushort>(descriptors[i].revents);
  }
  if (g_main_context_check(context_, pending.priority, pending.polled.data(), static_cast<gint>(polled)) !=
      FALSE) {
    g_main_context_dispatch(context_);
  }
}

}  // namespace QEL
