#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "families/bootloader/update/imagecrc.h"

namespace bootloader {
namespace {

TEST(ImageCrc, GoldenVectorsOfTheCrcItsWordOrderAndItsTrailerPacket) {
  const char* check = "123456789";
  EXPECT_EQ(crc32Mpeg2(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);

  // Word order: the image CRC of "4321" is the byte CRC of "1234".
  const uint8_t word[] = {'4', '3', '2', '1'};
  const uint8_t swapped[] = {'1', '2', '3', '4'};
  EXPECT_EQ(imageCrc(word, 4), crc32Mpeg2(swapped, 4));
  EXPECT_NE(imageCrc(word, 4), crc32Mpeg2(word, 4));

  // A 100-byte image padded to 128: the trailer holds 28 zeros and the CRC
  // over the 128 bytes and those zeros, little-endian; UpdateEnd carries the
  // CRC over the 128 bytes big-endian.
  std::array<uint8_t, 156> image{};
  for (size_t i = 0; i < 100; ++i) image[i] = uint8_t(i * 7 + 1);
  const uint32_t overImage = imageCrc(image.data(), 128);
  const uint32_t withZeros = imageCrc(image.data(), 156);
  const std::array<uint8_t, 32> trailer = crcTrailerPacket(overImage);
  for (size_t i = 0; i < 28; ++i) EXPECT_EQ(trailer[i], 0) << i;
  EXPECT_EQ(trailer[28], uint8_t(withZeros));
  EXPECT_EQ(trailer[31], uint8_t(withZeros >> 24));
  const std::array<uint8_t, 4> bigEndian = crcBigEndian(0x0376E6E7);
  EXPECT_EQ(bigEndian, (std::array<uint8_t, 4>{0x03, 0x76, 0xE6, 0xE7}));
}

}  // namespace
}  // namespace bootloader
