/*
 * Holds firmware bytes in one heap buffer and keeps the part to download apart from a DFU suffix
 * at its end. Loading from a file or a buffer ends in Adopt, which takes the bytes over and splits
 * the suffix off; reads and property calls then rely on the payload size set there. Both loads
 * clear the image first, so a failed load leaves it empty. AddToImage works differently: it builds
 * a longer buffer beside the old one and leaves the image as it was when memory runs out.
 */
#include "sdk/images/dfuimagebase.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "sdk/base/trace.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/imagefilereader.h"

namespace tldfu {

using korsdk::dfuApiTrace;
using korsdk::kTraceError;
using korsdk::trace;

DfuImageBase::~DfuImageBase() = default;

// Virtual, so the loads and Adopt also drop what a subclass found in the old bytes.
void DfuImageBase::Clear() {
  bytes_.reset();
  length_ = 0;
  payloadSize_ = 0;
  suffix_.reset();
}

// Takes ownership of the bytes and decides how many of them are payload. The caller passes its own
// name in function, so the trace shows which load failed.
TLSTATUS DfuImageBase::Adopt(std::unique_ptr<uint8_t[]> bytes, size_t length, const char* function) {
  Clear();
  bytes_ = std::move(bytes);
  length_ = length;
  payloadSize_ = length;
  // A missing suffix is no error: the status is success, suffix_ stays empty and the whole length
  // remains payload. A failure means the bytes must not be used, so they are dropped again.
  const TLSTATUS status = LookForDfuFileSuffix({bytes_.get(), length_}, suffix_);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, function, "LookForDfuFileSuffix failed, st={:#x}", status);
    Clear();
    return status;
  }
  if (suffix_) {
    // The suffix stays in the buffer and only the payload size shrinks: 1016 bytes with a bLength
    // of 16 give a payload of 1000.
    payloadSize_ = length_ - suffix_->bLength;
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuImageBase::LoadFromFile(std::u16string_view path) {
  Clear();
  ImageFileBytes file;
  const TLSTATUS status = ReadImageFile(path, file);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  return Adopt(std::move(file.bytes), file.length, "tldfu::DfuImageBase::LoadFromFile");
}

TLSTATUS DfuImageBase::LoadFromBuffer(std::span<const uint8_t> bytes) {
  constexpr const char* kFunction = "tldfu::DfuImageBase::LoadFromBuffer";
  Clear();
  if (bytes.empty()) {
    trace(dfuApiTrace(), kTraceError, kFunction, "buffer is empty");
    return TLSTATUS_INVALID_FILE;
  }
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes.size()]);
  if (!copy) {
    trace(dfuApiTrace(), kTraceError, kFunction, "AllocateBuffer failed, st={:#x}", TLSTATUS_NO_MEMORY);
    return TLSTATUS_NO_MEMORY;
  }
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  return Adopt(std::move(copy), bytes.size(), kFunction);
}

TLSTATUS DfuImageBase::ReadFromImage(std::span<uint8_t> destination, uint64_t position, uint64_t& bytesRead) const {
  constexpr const char* kFunction = "tldfu::DfuImageBase::ReadFromImage";
  bytesRead = 0;
  if (!HasData()) {
    trace(dfuApiTrace(), kTraceError, kFunction, "no image data");
    return TLSTATUS_NOT_POSSIBLE;
  }
  // The position is checked against the payload, not the buffer, so suffix bytes cannot be read.
  // It also keeps the subtraction below from wrapping.
  if (position >= payloadSize_) {
    trace(dfuApiTrace(), kTraceError, kFunction, "invalid readPosition {}, image size={}", position, payloadSize_);
    return TLSTATUS_PARAMETER_REJECTED;
  }
  // The minimum is taken in 64 bits and cannot exceed the destination size, so the cast loses
  // nothing. With a payload of 20, position 12 and room for 16, 8 bytes are copied.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(payloadSize_ - position, destination.size()));
  std::memcpy(destination.data(), bytes_.get() + position, count);
  bytesRead = count;
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuImageBase::AddToImage(std::span<const uint8_t> bytes) {
  constexpr const char* kFunction = "tldfu::DfuImageBase::AddToImage";
  if (bytes.empty()) {
    return TLSTATUS_SUCCESS;
  }
  // Written as a subtraction because the sum itself could wrap and give a buffer that is too
  // small.
  if (bytes.size() > std::numeric_limits<size_t>::max() - length_) {
    trace(dfuApiTrace(), kTraceError, kFunction, "AppendData failed, st={:#x}", TLSTATUS_NO_MEMORY);
    return TLSTATUS_NO_MEMORY;
  }
  const size_t length = length_ + bytes.size();
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[length]);
  if (!grown) {
    trace(dfuApiTrace(), kTraceError, kFunction, "AppendData failed, st={:#x}", TLSTATUS_NO_MEMORY);
    return TLSTATUS_NO_MEMORY;
  }
  // An empty image has no buffer to copy from, so appending to it acts as a first load without the
  // search for a suffix.
  if (length_ != 0) {
    std::memcpy(grown.get(), bytes_.get(), length_);
  }
  std::memcpy(grown.get() + length_, bytes.data(), bytes.size());
  // The old buffer is released only here, after both copies, so the failures above change nothing.
  bytes_ = std::move(grown);
  length_ = length;
  payloadSize_ = length;
  // The suffix no longer ends the bytes and is downloaded with them.
  suffix_.reset();
  return TLSTATUS_SUCCESS;
}

uint64_t DfuImageBase::GetImageSize() const {
  return payloadSize_;
}

TLSTATUS DfuImageBase::GetImagePropertyUint(uint32_t propertyId, uint32_t& value) const {
  constexpr const char* kFunction = "tldfu::DfuImageBase::GetImagePropertyUint";
  value = 0;
  switch (propertyId) {
    case TLDfuImageProperty_HasDfuSuffix:
      value = suffix_ ? 1 : 0;
      return TLSTATUS_SUCCESS;
    case TLDfuImageProperty_SuffixVendorId:
    case TLDfuImageProperty_SuffixProductId:
    case TLDfuImageProperty_SuffixBcdDevice:
    case TLDfuImageProperty_SuffixBcdDfu:
      if (!suffix_) {
        trace(dfuApiTrace(), kTraceError, kFunction, "propertyId={} unsupported without DFU file suffix", propertyId);
        return TLSTATUS_NOT_SUPPORTED;
      }
      // The last branch may stand for bcdDFU because the case labels let just these four ids
      // through.
      value = propertyId == TLDfuImageProperty_SuffixVendorId    ? suffix_->idVendor
              : propertyId == TLDfuImageProperty_SuffixProductId ? suffix_->idProduct
              : propertyId == TLDfuImageProperty_SuffixBcdDevice ? suffix_->bcdDevice
                                                                 : suffix_->bcdDFU;
      return TLSTATUS_SUCCESS;
    default:
      trace(dfuApiTrace(), kTraceError, kFunction, "unknown propertyId={}", propertyId);
      return TLSTATUS_NOT_SUPPORTED;
  }
}

TLSTATUS DfuImageBase::GetImagePropertyUint64(uint32_t propertyId, uint64_t& value) const {
  value = 0;
  if (propertyId == TLDfuImageProperty_ImageSize) {
    // An empty image answers 0 with success, unlike ReadFromImage, which refuses it.
    value = payloadSize_;
    return TLSTATUS_SUCCESS;
  }
  trace(dfuApiTrace(), kTraceError, "tldfu::DfuImageBase::GetImagePropertyUint64", "unknown propertyId={}", propertyId);
  return TLSTATUS_NOT_SUPPORTED;
}

TLSTATUS DfuImageBase::GetImagePropertyString(uint32_t propertyId, std::u16string& value) const {
  value.clear();
  trace(dfuApiTrace(), kTraceError, "tldfu::DfuImageBase::GetImagePropertyString", "unknown propertyId={}", propertyId);
  return TLSTATUS_NOT_SUPPORTED;
}

}  // namespace tldfu
