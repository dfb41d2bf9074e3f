// Thread-local slots over pthread keys. The live slots are tracked here as
// well, because pthread leaves the use of a deleted or never-created key
// undefined and callers must get a plain error for a bad slot instead.
#include <pthread.h>

#include <array>
#include <atomic>
#include <climits>

#include "qel/system.h"

namespace {

std::array<std::atomic<bool>, PTHREAD_KEYS_MAX>& liveSlots() {
  static std::array<std::atomic<bool>, PTHREAD_KEYS_MAX> slots{};
  return slots;
}

bool isLive(int slot) {
  return slot >= 0 && slot < PTHREAD_KEYS_MAX &&
         liveSlots()[static_cast<size_t>(slot)].load(std::memory_order_acquire);
}

}  // namespace

QEL_EXPORT int QELCreateThreadLocalSlot() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) {
    return -1;
  }
  if (key >= static_cast<pthread_key_t>(PTHREAD_KEYS_MAX) || key > static_cast<pthread_key_t>(INT_MAX)) {
    pthread_key_delete(key);
    return -1;
  }
  liveSlots()[key].store(true, std::memory_order_release);
  return static_cast<int>(key);
}

QEL_EXPORT void* QELGetThreadLocalData(int slot) {
  if (!isLive(slot)) {
    return nullptr;
  }
  return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

QEL_EXPORT bool QELSetThreadLocalData(int slot, void* data) {
  if (!isLive(slot)) {
    return false;
  }
  return pthread_setspecific(static_cast<pthread_key_t>(slot), data) == 0;
}

QEL_EXPORT void QELDestroyThreadLocalSlot(int slot) {
  if (!isLive(slot)) {
    return;
  }
  // Only the caller that flips the flag deletes the key, so a slot destroyed
  // twice (even from two threads) is deleted once.
  bool expected = true;
  if (liveSlots()[static_cast<size_t>(slot)].compare_exchange_strong(expected, false)) {
    pthread_key_delete(static_cast<pthread_key_t>(slot));
  }
}
