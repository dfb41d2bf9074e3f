// The monotonic millisecond clock behind every delay and time-out. Tests swap
// in a virtual clock so that long waits run without sleeping.
#include <chrono>
#include <mutex>

#include "qel/system.h"

namespace {

struct TickSource {
  QEL::TickFunction function = nullptr;
  void* context = nullptr;
};

std::mutex& tickMutex() {
  static std::mutex mutex;
  return mutex;
}

TickSource& tickSource() {
  static TickSource source;
  return source;
}

}  // namespace

QEL_EXPORT int64_t QELGetSystemTicks() {
  TickSource source;
  {
    std::lock_guard lock(tickMutex());
    source = tickSource();
  }
  // Called outside the lock so that a replacement clock may itself read or
  // replace the clock without deadlocking.
  if (source.function != nullptr) {
    return source.function(source.context);
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

QEL_EXPORT void QELSetTickFunction(QEL::TickFunction function, void* context) {
  std::lock_guard lock(tickMutex());
  tickSource() = TickSource{function, function != nullptr ? context : nullptr};
}
