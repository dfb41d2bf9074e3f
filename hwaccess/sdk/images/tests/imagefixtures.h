// Firmware images made by the tests: TL images laid out field by field and
// DFU file suffixes. The CRCs here are computed bit by bit, apart from the
// code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tldfu::testing {

inline uint32_t bitwiseCrcRegister(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFF) {
  for (size_t index = 0; index < size; ++index) {
    crc ^= data[index];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
    }
  }
  return crc;
}

inline void putLe(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, size_t size) {
  if (bytes.size() < offset + size) {
    bytes.resize(offset + size);
  }
  for (size_t index = 0; index < size; ++index) {
    bytes[offset + index] = static_cast<uint8_t>(value >> (8 * index));
  }
}

inline uint64_t getLe(const std::vector<uint8_t>& bytes, size_t offset, size_t size) {
  uint64_t value = 0;
  for (size_t index = 0; index < size; ++index) {
    value |= static_cast<uint64_t>(bytes[offset + index]) << (8 * index);
  }
  return value;
}

struct TestItem {
  uint16_t id;
  uint16_t type;
  std::vector<uint8_t> value;
  uint16_t headerSize = 16;
  uint16_t version = 1;
  uint32_t magic = 0xE2BEADDE;
};

inline std::vector<uint8_t> encodeItem(const TestItem& item) {
  std::vector<uint8_t> bytes(16);
  putLe(bytes, 0, item.headerSize, 2);
  putLe(bytes, 2, item.version, 2);
  putLe(bytes, 4, item.magic, 4);
  putLe(bytes, 8, 16 + item.value.size(), 4);
  putLe(bytes, 12, item.id, 2);
  putLe(bytes, 14, item.type, 2);
  bytes.insert(bytes.end(), item.value.begin(), item.value.end());
  return bytes;
}

inline std::vector<uint8_t> textValue(const std::string& text) {
  return {text.begin(), text.end()};
}

inline std::vector<uint8_t> uint32Value(uint32_t value) {
  std::vector<uint8_t> bytes;
  putLe(bytes, 0, value, 4);
  return bytes;
}

// A TL image: filler bytes with the metadata block at blockOffset, the CRC
// covering the first coveredSize bytes and lying behind padding, then tail
// bytes. Fields can be spoilt after making.
struct TlImageLayout {
  size_t blockOffset = 0;
  uint64_t coveredSize = 256;
  uint16_t padding = 0;
  uint16_t headerFlags = 0x0001;
  uint16_t crcValueSize = 4;
  size_t tail = 0;
  uint8_t targetTypeId = 0;
  uint8_t targetId = 1;
  std::vector<TestItem> items;
  // Bytes of the block after its items (counted in totalMetadataSize).
  size_t blockSlack = 0;
};

inline std::vector<uint8_t> makeBlock(const TlImageLayout& layout) {
  std::vector<uint8_t> block(60);
  putLe(block, 0x00, 60, 2);
  putLe(block, 0x02, 1, 2);
  putLe(block, 0x04, 0xE1BEADDE, 4);
  std::memcpy(block.data() + 0x08, "TL#IMG#METADATA#", 16);
  putLe(block, 0x1C, layout.headerFlags, 2);
  block[0x1E] = layout.targetTypeId;
  block[0x1F] = layout.targetId;
  putLe(block, 0x20, 0x11223344, 4);
  putLe(block, 0x24, 0x55667788, 4);
  for (size_t index = 0; index < 4; ++index) {
    putLe(block, 0x28 + 2 * index, 0x0A01 + index, 2);
  }
  putLe(block, 0x30, layout.coveredSize, 8);
  putLe(block, 0x38, layout.padding, 2);
  putLe(block, 0x3A, layout.crcValueSize, 2);
  for (const TestItem& item : layout.items) {
    const std::vector<uint8_t> encoded = encodeItem(item);
    block.insert(block.end(), encoded.begin(), encoded.end());
  }
  block.resize(block.size() + layout.blockSlack, 0);
  putLe(block, 0x18, block.size(), 4);
  return block;
}

inline std::vector<uint8_t> makeTlImage(const TlImageLayout& layout) {
  const std::vector<uint8_t> block = makeBlock(layout);
  std::vector<uint8_t> image(layout.coveredSize + layout.padding);
  for (size_t index = 0; index < image.size(); ++index) {
    image[index] = static_cast<uint8_t>(index * 7 + 3);
  }
  if (image.size() < layout.blockOffset + block.size()) {
    image.resize(layout.blockOffset + block.size());
  }
  std::memcpy(image.data() + layout.blockOffset, block.data(), block.size());
  if (layout.crcValueSize == 4) {
    const uint32_t crc = ~bitwiseCrcRegister(image.data(), layout.coveredSize);
    putLe(image, layout.coveredSize + layout.padding, crc, 4);
  }
  image.resize(image.size() + layout.tail, 0x5A);
  return image;
}

// Writes the CRC again after a test changed covered bytes on purpose.
inline void resealCrc(std::vector<uint8_t>& image, uint64_t coveredSize = 256, uint16_t padding = 0) {
  putLe(image, coveredSize + padding, ~bitwiseCrcRegister(image.data(), coveredSize), 4);
}

// Appends a DFU 1.1 file suffix of bLength bytes (16 or more: the extra
// bytes stand before the 16 fields).
inline std::vector<uint8_t> withDfuSuffix(std::vector<uint8_t> bytes, uint16_t vendorId, uint16_t productId,
                                          uint16_t bcdDevice, uint8_t bLength = 16) {
  bytes.resize(bytes.size() + (bLength > 16 ? bLength - 16 : 0), 0xEE);
  const size_t at = bytes.size();
  putLe(bytes, at + 0, bcdDevice, 2);
  putLe(bytes, at + 2, productId, 2);
  putLe(bytes, at + 4, vendorId, 2);
  putLe(bytes, at + 6, 0x0110, 2);
  bytes.push_back('U');
  bytes.push_back('F');
  bytes.push_back('D');
  bytes.push_back(bLength);
  putLe(bytes, bytes.size(), bitwiseCrcRegister(bytes.data(), bytes.size()), 4);
  return bytes;
}

}  // namespace tldfu::testing
