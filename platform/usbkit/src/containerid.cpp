#include "containerid.h"

namespace usbkit {

namespace {

// "USBP": marks the GUID as one the kit wrote from a port path.
constexpr uint32_t kPortPathMark = 0x55534250;

}  // namespace

// The port path itself is written into the GUID rather than hashed: it fits
// (a bus number and at most seven ports), two ports can never share an id,
// and the kit needs no library state for it, so the event thread may make
// one while the process is ending.
Guid containerIdForPortPath(uint8_t busNumber, const uint8_t* portNumbers, uint8_t portCount) {
  if (portCount == 0 || portNumbers == nullptr || portCount > 7) {
    return Guid{};
  }
  Guid guid;
  guid.data1 = kPortPathMark;
  guid.data2 = busNumber;
  guid.data3 = portCount;
  for (uint8_t i = 0; i < portCount; ++i) {
    guid.data4[i] = portNumbers[i];
  }
  return guid;
}

}  // namespace usbkit
