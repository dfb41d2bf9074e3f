// The two CRC-32 values of the firmware images. Both are the same register
// (reflected polynomial 0xEDB88320, started at 0xFFFFFFFF); they differ only
// in the final inversion. zlib's table-driven crc32 computes it.
#pragma once

#include <cstdint>
#include <span>

namespace korsdk {

// The CRC-32 of ISO-HDLC, zlib and IEEE 802.3, with its final inversion:
// the CRC of TL images. A CRC of bytes that come in pieces is carried from
// one piece to the next through previous (0 before the first).
uint32_t standardCrc32(std::span<const uint8_t> bytes, uint32_t previous = 0);

// The register without the final inversion, as USB DFU 1.1 defines the
// dwCRC of a DFU file suffix.
uint32_t dfuSuffixCrc(std::span<const uint8_t> bytes);

}  // namespace korsdk
