// Random identifiers in the version-4 layout, so that they never collide with
// the fixed interface and class identifiers (which use other versions).
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "qel/system.h"

namespace {

void fillRandom(uint8_t* bytes, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled < size) {
    // Kernels without getrandom: the standard source still draws on the
    // system's entropy.
    std::random_device device;
    for (; filled < size; ++filled) {
      bytes[filled] = static_cast<uint8_t>(device());
    }
  }
}

}  // namespace

QEL_EXPORT void QELCreateUID(QEL::UID* uid) {
  if (uid == nullptr) {
    return;
  }
  uint8_t bytes[16];
  fillRandom(bytes, sizeof bytes);
  std::memcpy(uid, bytes, sizeof bytes);
  uid->data3 = static_cast<uint16_t>((uid->data3 & 0x0FFF) | 0x4000);
  uid->data4[0] = static_cast<uint8_t>((uid->data4[0] & 0x3F) | 0x80);
}
