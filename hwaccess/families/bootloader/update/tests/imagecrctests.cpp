#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "families/bootloader/update/imagecrc.h"

namespace bootloader {
namespace {

// Every expected value here was computed apart from this code, from the
// CRC's definition (CRC-32/MPEG-2 over the image read as little-endian
// 32-bit words), so a fault shared by the code and its test cannot hide.
TEST(ImageCrc, GoldenVectorsOfTheCrcItsWordOrderAndItsTrailerPacket) {
  const char* check = "123456789";
  EXPECT_EQ(crc32Mpeg2(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);

  std::array<uint8_t, 32> zeros{};
  std::array<uint8_t, 32> counting{};
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = uint8_t(i);
  EXPECT_EQ(imageCrc(zeros.data(), zeros.size()), 0x4A55AF67u);
  EXPECT_EQ(imageCrc(counting.data(), counting.size()), 0x63699701u);
  // Continued over two halves, the same CRC.
  EXPECT_EQ(imageCrc(counting.data() + 16, 16, imageCrc(counting.data(), 16)), 0x63699701u);
  EXPECT_EQ(imageCrc(counting.data(), 16), 0x081B46CAu);

  // A 100-byte image padded to 128: UpdateEnd carries the CRC over the 128
  // bytes big-endian; the trailer holds 28 zeros and the CRC over the 128
  // bytes and those zeros, little-endian.
  std::array<uint8_t, 128> image{};
  for (size_t i = 0; i < 100; ++i) image[i] = uint8_t(i * 7 + 1);
  const uint32_t overImage = imageCrc(image.data(), image.size());
  EXPECT_EQ(overImage, 0x5634AA06u);
  EXPECT_EQ(crcBigEndian(overImage), (std::array<uint8_t, 4>{0x56, 0x34, 0xAA, 0x06}));
  std::array<uint8_t, 32> trailer{};
  trailer[28] = 0x47;
  trailer[29] = 0x34;
  trailer[30] = 0x23;
  trailer[31] = 0x06;  // 0x06233447
  EXPECT_EQ(crcTrailerPacket(overImage), trailer);
}

}  // namespace
}  // namespace bootloader
