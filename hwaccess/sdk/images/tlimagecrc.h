// The CRC-32 of a TL image: it covers the first imageSize bytes of the image
// and lies, little-endian, imageSize + paddingSize bytes from its start. The
// image may come in several areas; the engine passes one, the payload.
#pragma once

#include <cstdint>
#include <span>

#include "sdk/base/tlstatus.h"

namespace tldfu {

using ImageAreas = std::span<const std::span<const uint8_t>>;

// The stored CRC. Every area must start on a 4-byte boundary and have a size
// that is a multiple of 4 (TLSTATUS_INVALID_ADDRESS otherwise).
TLSTATUS TLExtractCrcSumFromImage(std::span<const uint8_t> block, ImageAreas areas, uint32_t& crc);

// Checks the stored CRC against the bytes when the flags argument or the
// header's flags ask for it (bit 0); does nothing otherwise.
TLSTATUS TLVerifyImageCrc(std::span<const uint8_t> block, ImageAreas areas, uint32_t flags);

}  // namespace tldfu
