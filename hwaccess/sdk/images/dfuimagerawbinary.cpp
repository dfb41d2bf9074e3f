/*
 * Passes both loads straight to the base class and ignores the flags, since a raw image has no
 * check they could switch on.
 */
#include "sdk/images/dfuimagerawbinary.h"

namespace tldfu {

TLSTATUS DfuImageRawBinary::LoadFirmwareImageFromFile(std::u16string_view path, uint32_t /*flags*/) {
  return LoadFromFile(path);
}

TLSTATUS DfuImageRawBinary::LoadFirmwareFromBuffer(std::span<const uint8_t> bytes, uint32_t /*flags*/) {
  return LoadFromBuffer(bytes);
}

}  // namespace tldfu
