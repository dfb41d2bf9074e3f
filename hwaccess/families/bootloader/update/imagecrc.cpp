/*
 * Works the CRC out bit by bit, highest bit first, with no table and no final inversion, so a
 * result can go straight back in as the start value for the next stretch of data.
 */
#include "families/bootloader/update/imagecrc.h"

namespace bootloader {

namespace {
uint32_t crcByte(uint32_t crc, uint8_t byte) {
  crc ^= uint32_t(byte) << 24;
  for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  return crc;
}
}  // namespace

uint32_t crc32Mpeg2(const uint8_t* data, size_t size, uint32_t crc) {
  for (size_t i = 0; i < size; ++i) crc = crcByte(crc, data[i]);
  return crc;
}

uint32_t imageCrc(const uint8_t* data, size_t size, uint32_t crc) {
  // A tail of one to three bytes is left out: with size 30, bytes 28 and 29 never enter the CRC.
  for (size_t word = 0; word + 4 <= size; word += 4)
    for (int byte = 3; byte >= 0; --byte) crc = crcByte(crc, data[word + byte]);
  return crc;
}

std::array<uint8_t, 4> crcBigEndian(uint32_t crc) {
  return {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
}

std::array<uint8_t, wire::kUpdatePacketSize> crcTrailerPacket(uint32_t crcOfImage) {
  std::array<uint8_t, wire::kUpdatePacketSize> packet{};
  constexpr size_t kCrcAt = wire::kUpdatePacketSize - 4;
  const uint32_t crc = imageCrc(packet.data(), kCrcAt, crcOfImage);
  // Lowest byte first, so 0x06233447 is stored as 47 34 23 06. imageCrc reads that word back from
  // its high byte, so run over the whole packet from crcOfImage it ends at 0.
  for (size_t i = 0; i < 4; ++i) packet[kCrcAt + i] = uint8_t(crc >> (8 * i));
  return packet;
}

}  // namespace bootloader
