// Names of the firmware image interface: image types, load flags and the ids
// of the image properties.
#pragma once

#include <cstdint>

inline constexpr uint32_t TLDfuImageType_RawBinary = 1;
inline constexpr uint32_t TLDfuImageType_TlBinary = 2;

// Always verify the CRC of a TL image, whatever its header asks for.
inline constexpr uint32_t TLDFU_IMAGE_FLAG_VERIFY_CRC = 0x1;

inline constexpr uint32_t TLDfuImageProperty_ImageSize = 1;
inline constexpr uint32_t TLDfuImageProperty_TargetTypeId = 2;
inline constexpr uint32_t TLDfuImageProperty_TargetId = 3;
inline constexpr uint32_t TLDfuImageProperty_Value16_0 = 4;
inline constexpr uint32_t TLDfuImageProperty_Value16_1 = 5;
inline constexpr uint32_t TLDfuImageProperty_Value16_2 = 6;
inline constexpr uint32_t TLDfuImageProperty_Value16_3 = 7;
inline constexpr uint32_t TLDfuImageProperty_Value32_0 = 8;
inline constexpr uint32_t TLDfuImageProperty_Value32_1 = 9;
inline constexpr uint32_t TLDfuImageProperty_MetadataString1 = 10;
inline constexpr uint32_t TLDfuImageProperty_MetadataString2 = 11;
inline constexpr uint32_t TLDfuImageProperty_HasDfuSuffix = 12;
inline constexpr uint32_t TLDfuImageProperty_SuffixVendorId = 13;
inline constexpr uint32_t TLDfuImageProperty_SuffixProductId = 14;
inline constexpr uint32_t TLDfuImageProperty_SuffixBcdDevice = 15;
inline constexpr uint32_t TLDfuImageProperty_SuffixBcdDfu = 16;
inline constexpr uint32_t TLDfuImageProperty_CrcSum = 17;
inline constexpr uint32_t TLDfuImageProperty_FlashBaseAddress = 18;
inline constexpr uint32_t TLDfuImageProperty_ImageBaseAddress = 19;
