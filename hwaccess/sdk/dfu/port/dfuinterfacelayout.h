// Where the DFU interface lies in a configuration descriptor block: the
// interface descriptor of the given number (its first alternate setting),
// the alternate settings that follow it (one per target) and the DFU
// functional descriptor inside that interface.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sdk/base/tlstatus.h"
#include "sdk/dfu/port/dfuwire.h"

namespace tldfu {

struct DfuInterfaceLayout {
  std::array<uint8_t, 9> interfaceDescriptor{};
  std::array<uint8_t, dfuwire::kFunctionalDescriptorLength> functionalDescriptor{};
  std::vector<uint8_t> alternateSettings;
};

// 0, or TLSTATUS_INVALID_DESCRIPTOR when the interface or its functional
// descriptor is missing (or the functional descriptor lies in another
// interface), TLSTATUS_VERSION_MISMATCH when it is not DFU 1.1; traced.
// `layout` is written only on success.
TLSTATUS FindDfuInterfaceLayout(std::span<const uint8_t> configuration, uint8_t interfaceNumber,
                                DfuInterfaceLayout& layout);

}  // namespace tldfu
