/*
 * Wraps an eventfd counter that a loop can poll for queued work: raise() adds one and clear()
 * takes the count back to zero.
 */
#include "pendingsignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace Deziv {

// Non-blocking, so clearing a signal that was not raised returns at once instead of hanging.
PendingSignal::PendingSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PendingSignal::~PendingSignal() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

void PendingSignal::raise() {
  uint64_t one = 1;
  if (fd_ >= 0) {
    (void)!write(fd_, &one, sizeof(one));
  }
}

void PendingSignal::clear() {
  // One read takes the whole count, so three raises need only one clear.
  uint64_t count;
  if (fd_ >= 0) {
    (void)!read(fd_, &count, sizeof(count));
  }
}

}  // namespace Deziv
