// Firmware image files as users pick them: the input after its first byte is
// loaded as a raw or a TL image (the first byte chooses the kind and the load
// flags, or asks for a serial-number image built from the input), then every
// property of what loaded is read and the whole payload is read back in
// blocks, as the upgrade worker reads it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/base/trace.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagerawbinary.h"
#include "sdk/images/dfuimagetlbinary.h"
#include "sdk/images/tldeviceconfigurationbuilder.h"
#include "sdk/images/tlimagemetadata.h"

namespace {

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

void readEveryProperty(const tldfu::DfuImageBase& image) {
  for (uint32_t id = 0; id <= 21; ++id) {
    uint32_t value32 = 0;
    uint64_t value64 = 0;
    std::u16string text;
    image.GetImagePropertyUint(id, value32);
    image.GetImagePropertyUint64(id, value64);
    image.GetImagePropertyString(id, text);
  }
  uint64_t size = 0;
  check(image.GetImagePropertyUint64(TLDfuImageProperty_ImageSize, size) == TLSTATUS_SUCCESS);
  check(size == image.GetImageSize());
}

void readBackPayload(const tldfu::DfuImageBase& image, size_t blockSize) {
  const std::span<const uint8_t> payload = image.Payload();
  check(payload.size() == image.GetImageSize());
  std::vector<uint8_t> block(blockSize);
  uint64_t position = 0;
  while (position < payload.size()) {
    uint64_t count = 0;
    check(image.ReadFromImage(block, position, count) == TLSTATUS_SUCCESS);
    check(count > 0 && count <= blockSize && position + count <= payload.size());
    check(std::memcmp(block.data(), payload.data() + position, count) == 0);
    position += count;
  }
  uint64_t count = 0;
  check(image.ReadFromImage(block, position, count) != TLSTATUS_SUCCESS && count == 0);
}

void exercise(tldfu::DfuImageBase& image, const std::vector<uint8_t>& bytes, uint32_t flags) {
  const TLSTATUS status = image.LoadFirmwareFromBuffer(bytes, flags);
  if (status != TLSTATUS_SUCCESS) {
    // A failed load leaves nothing behind.
    check(!image.HasData() && image.GetImageSize() == 0);
    readEveryProperty(image);
    return;
  }
  check(image.GetImageSize() <= bytes.size());
  if (image.Suffix()) {
    check(image.GetImageSize() == bytes.size() - image.Suffix()->bLength);
  } else {
    check(image.GetImageSize() == bytes.size());
  }
  readEveryProperty(image);
  readBackPayload(image, 1 + bytes.size() % 61);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Every trace line is formatted (the most verbose level) and then dropped.
  korsdk::globalTrace().setLevel(korsdk::kTraceCall);
  korsdk::dfuApiTrace().setLevel(korsdk::kTraceCall);
  korsdk::setTraceSink([](const korsdk::TraceModule&, int, std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const uint8_t mode = data[0];
  // A copy the size of the input, so reading one byte past it is caught.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const uint32_t flags = (mode & 0x2) != 0 ? TLDFU_IMAGE_FLAG_VERIFY_CRC : 0;

  if ((mode & 0x4) != 0) {
    // The input as a serial number: what the builder makes must load, unless
    // characters of an unusual serial number happen to end the image like a
    // DFU file suffix (whose CRC then fails).
    std::u16string serial(bytes.size() / 2, u'\0');
    if (!serial.empty()) {
      std::memcpy(serial.data(), bytes.data(), serial.size() * 2);
    }
    serial = serial.substr(0, serial.find(u'\0'));
    std::vector<uint8_t> built;
    const TLSTATUS status = tldfu::TLBuildSerialNumberDeviceConfig(built, mode, serial.c_str());
    check((status == TLSTATUS_SUCCESS) == (serial.size() <= 126));
    if (status == TLSTATUS_SUCCESS) {
      tldfu::DfuImageTlBinary image;
      const TLSTATUS loaded = image.LoadFirmwareFromBuffer(built, TLDFU_IMAGE_FLAG_VERIFY_CRC);
      const uint8_t* tail = built.data() + built.size() - 16;
      if (tail[8] == 'U' && tail[9] == 'F' && tail[10] == 'D' && tail[11] >= 16 && tail[11] <= built.size()) {
        check(loaded == TLSTATUS_CHECKSUM_ERROR);
        return 0;
      }
      check(loaded == TLSTATUS_SUCCESS);
      tldfu::MetadataItem item;
      check(tldfu::TLFindNextImgMetadataItem(image.MetadataBlock(), tldfu::kItemUsbSerialNumber, item) ==
            TLSTATUS_SUCCESS);
      check(item.value.size() == 2 + 2 * serial.size());
    }
    return 0;
  }

  if ((mode & 0x1) != 0) {
    tldfu::DfuImageTlBinary image;
    exercise(image, bytes, flags);
    const std::span<const uint8_t> block = image.MetadataBlock();
    if (image.HasData()) {
      const std::span<const uint8_t> payload = image.Payload();
      check(block.size() >= tldfu::kMetadataHeaderSize);
      check(block.data() >= payload.data() && block.data() + block.size() <= payload.data() + payload.size());
      for (const uint16_t id : {0, 1, 2, 20, 21, 100, 0xFFFF}) {
        tldfu::MetadataItem item;
        if (tldfu::TLFindNextImgMetadataItem(block, id, item) == TLSTATUS_SUCCESS) {
          check(item.value.data() >= block.data() && item.value.data() + item.value.size() <= block.data() + block.size());
        }
      }
    } else {
      check(block.empty());
    }
  } else {
    tldfu::DfuImageRawBinary image;
    exercise(image, bytes, flags);
  }
  return 0;
}
