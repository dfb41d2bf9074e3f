// A TL binary image: a payload that carries a metadata block with the target
// it is meant for, typed items and a CRC over the image. Loading finds the
// block, checks every item and, when asked, the CRC.
#pragma once

#include <optional>

#include "sdk/images/dfuimagebase.h"

namespace tldfu {

class DfuImageTlBinary : public DfuImageBase {
 public:
  TLSTATUS LoadFirmwareImageFromFile(std::u16string_view path, uint32_t flags) override;
  TLSTATUS LoadFirmwareFromBuffer(std::span<const uint8_t> bytes, uint32_t flags) override;
  TLSTATUS GetImagePropertyUint(uint32_t propertyId, uint32_t& value) const override;
  TLSTATUS GetImagePropertyUint64(uint32_t propertyId, uint64_t& value) const override;
  TLSTATUS GetImagePropertyString(uint32_t propertyId, std::u16string& value) const override;

  // The metadata block found at load (its first 60 bytes are the header the
  // device checks for compatibility); empty when none was found.
  std::span<const uint8_t> MetadataBlock() const;

  // Finds the block and checks its items and, when the flags or the header
  // ask for it, the CRC. On failure the image is emptied.
  TLSTATUS VerifyImage(uint32_t flags);

 protected:
  void Clear() override;

 private:
  bool HasMetadata() const;
  TLSTATUS FindAndCheckMetadata(uint32_t flags);

  // Where the block lies in the payload: an offset, not a pointer, so that
  // it survives the buffer growing.
  std::optional<size_t> metadataOffset_;
  size_t metadataSize_ = 0;
};

}  // namespace tldfu
