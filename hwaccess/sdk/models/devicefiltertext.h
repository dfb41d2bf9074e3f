// A device filter: lines "GUID={...}\n" (at most one, first) and
// "VID=0x....,PID=0x....\n", each ended by a line feed, for devices in one
// mode (0 application, 1 DFU). The USB kit's filter parser reads it.
#pragma once

#include <cstdint>
#include <string>

namespace korsdk {

struct DeviceFilterText {
  std::u16string text;
  uint32_t mode = 0;

  bool operator==(const DeviceFilterText&) const = default;
};

}  // namespace korsdk
