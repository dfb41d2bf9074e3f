/*
 * Computes an unreflected CRC-32 with polynomial 0x04C11DB7 and no final XOR, so a result can be
 * passed back in to continue.
 */
#include "simamplifier/amplifier.h"

namespace SimAmp {

namespace {
uint32_t crcByte(uint32_t crc, uint8_t byte) {
  crc ^= uint32_t(byte) << 24;
  for (int bit = 0; bit < 8; ++bit)
    crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  return crc;
}
}  // namespace

uint32_t crc32Mpeg2(const uint8_t* data, size_t size, uint32_t crc) {
  for (size_t i = 0; i < size; ++i)
    crc = crcByte(crc, data[i]);
  return crc;
}

// Bytes 0 1 2 3 4 5 are taken as 3 2 1 0 5 4, so a run may be split only after a multiple of 4
// bytes.
uint32_t imageCrc(const uint8_t* data, size_t size, uint32_t crc) {
  for (size_t group = 0; group < size; group += 4) {
    const size_t end = size - group < 4 ? size : group + 4;
    for (size_t i = end; i > group; --i)
      crc = crcByte(crc, data[i - 1]);
  }
  return crc;
}

}  // namespace SimAmp
