// A firmware image that the DFU engine downloads: the bytes of a file or
// buffer, of which the payload (everything before a DFU file suffix) goes to
// the device. Written only while it is loaded; afterwards only read, by
// property calls and by the upgrade worker, so it needs no lock.
//
// An image is empty when made, holds bytes after a successful load, and is
// emptied again by a load or verification that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sdk/base/tlstatus.h"
#include "sdk/images/dfufilesuffix.h"

namespace tldfu {

class DfuImageBase {
 public:
  DfuImageBase() = default;
  DfuImageBase(const DfuImageBase&) = delete;
  DfuImageBase& operator=(const DfuImageBase&) = delete;
  virtual ~DfuImageBase();

  virtual TLSTATUS LoadFirmwareImageFromFile(std::u16string_view path, uint32_t flags) = 0;
  virtual TLSTATUS LoadFirmwareFromBuffer(std::span<const uint8_t> bytes, uint32_t flags) = 0;
  // Copies min(payload size - position, destination size) payload bytes.
  virtual TLSTATUS ReadFromImage(std::span<uint8_t> destination, uint64_t position, uint64_t& bytesRead) const;
  // Appends bytes; all the bytes, the old suffix among them, become payload.
  virtual TLSTATUS AddToImage(std::span<const uint8_t> bytes);
  virtual uint64_t GetImageSize() const;
  virtual TLSTATUS GetImagePropertyUint(uint32_t propertyId, uint32_t& value) const;
  virtual TLSTATUS GetImagePropertyUint64(uint32_t propertyId, uint64_t& value) const;
  virtual TLSTATUS GetImagePropertyString(uint32_t propertyId, std::u16string& value) const;

  bool HasData() const { return length_ != 0; }
  std::span<const uint8_t> Payload() const { return {bytes_.get(), static_cast<size_t>(payloadSize_)}; }
  const std::optional<DfuFileSuffix>& Suffix() const { return suffix_; }

 protected:
  TLSTATUS LoadFromFile(std::u16string_view path);
  TLSTATUS LoadFromBuffer(std::span<const uint8_t> bytes);
  // Forgets the bytes and everything found in them.
  virtual void Clear();

 private:
  TLSTATUS Adopt(std::unique_ptr<uint8_t[]> bytes, size_t length, const char* function);

  std::unique_ptr<uint8_t[]> bytes_;
  size_t length_ = 0;
  uint64_t payloadSize_ = 0;
  std::optional<DfuFileSuffix> suffix_;
};

}  // namespace tldfu
