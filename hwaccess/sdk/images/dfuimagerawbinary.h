// A raw binary image: its payload goes to the device as it is.
#pragma once

#include "sdk/images/dfuimagebase.h"

namespace tldfu {

class DfuImageRawBinary : public DfuImageBase {
 public:
  TLSTATUS LoadFirmwareImageFromFile(std::u16string_view path, uint32_t flags) override;
  TLSTATUS LoadFirmwareFromBuffer(std::span<const uint8_t> bytes, uint32_t flags) override;
};

}  // namespace tldfu
