// The standard descriptors of USB 2.0 chapter 9 as a device sends them: their
// types, sizes and field offsets, and a walk over a configuration descriptor
// block. Everything above the kit that reads descriptors (the driver API's
// audio functions, the SDK's bulk and DFU interfaces) reads them through
// these, so there is one reading of the chapter. The block comes from the
// device, so it is outside input: the walk checks each header before anything
// reads the descriptor, and a damaged one ends it instead of being read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace usbkit::descriptor {

inline constexpr uint8_t kTypeDevice = 1;
inline constexpr uint8_t kTypeConfiguration = 2;
inline constexpr uint8_t kTypeInterface = 4;
inline constexpr uint8_t kTypeEndpoint = 5;
inline constexpr uint8_t kTypeInterfaceAssociation = 11;
inline constexpr uint8_t kTypeSuperSpeedEndpointCompanion = 48;

inline constexpr size_t kHeaderSize = 2;
inline constexpr size_t kDeviceSize = 18;
inline constexpr size_t kConfigurationSize = 9;
inline constexpr size_t kInterfaceSize = 9;
inline constexpr size_t kEndpointSize = 7;
inline constexpr size_t kInterfaceAssociationSize = 8;
inline constexpr size_t kSuperSpeedEndpointCompanionSize = 6;

// Device descriptor fields.
inline constexpr size_t kIdVendor = 8;
inline constexpr size_t kIdProduct = 10;
inline constexpr size_t kBcdDevice = 12;
inline constexpr size_t kIManufacturer = 14;
inline constexpr size_t kIProduct = 15;
inline constexpr size_t kISerialNumber = 16;

// Configuration descriptor fields.
inline constexpr size_t kTotalLength = 2;

// Interface association descriptor fields.
inline constexpr size_t kFirstInterface = 2;
inline constexpr size_t kInterfaceCount = 3;
inline constexpr size_t kFunctionClass = 4;

// Interface descriptor fields.
inline constexpr size_t kInterfaceNumber = 2;
inline constexpr size_t kAlternateSetting = 3;
inline constexpr size_t kNumEndpoints = 4;
inline constexpr size_t kInterfaceClass = 5;
inline constexpr size_t kInterfaceSubClass = 6;
inline constexpr size_t kInterfaceProtocol = 7;

// Endpoint descriptor fields.
inline constexpr size_t kEndpointAddress = 2;
inline constexpr size_t kAttributes = 3;
inline constexpr size_t kMaxPacketSize = 4;
inline constexpr size_t kInterval = 6;

inline constexpr uint8_t kEndpointDirectionIn = 0x80;
inline constexpr uint8_t kTransferTypeMask = 0x03;
inline constexpr uint8_t kTransferTypeIsochronous = 0x01;
inline constexpr uint8_t kTransferTypeBulk = 0x02;
inline constexpr uint8_t kTransferTypeInterrupt = 0x03;

// The header alone: what a walk needs to step over a descriptor.
inline size_t headerOnly(uint8_t /*type*/) { return kHeaderSize; }

// The least bLength of each standard type whose fields a reader relies on;
// the header for any other.
inline size_t standardMinimum(uint8_t type) {
  switch (type) {
    case kTypeConfiguration:
      return kConfigurationSize;
    case kTypeInterface:
      return kInterfaceSize;
    case kTypeEndpoint:
      return kEndpointSize;
    case kTypeInterfaceAssociation:
      return kInterfaceAssociationSize;
    case kTypeSuperSpeedEndpointCompanion:
      return kSuperSpeedEndpointCompanionSize;
    default:
      return kHeaderSize;
  }
}

struct Descriptor {
  uint8_t type = 0;
  // bLength bytes, header included.
  std::span<const uint8_t> bytes;
};

// One descriptor at a time, from the start of the block to its end.
class Walker {
 public:
  enum class Damage { kNone, kHeaderCut, kTooShort, kPastEnd };

  // minimumLength: the least bLength the walk accepts for a type; a shorter
  // descriptor is damage.
  explicit Walker(std::span<const uint8_t> block, size_t (*minimumLength)(uint8_t type) = headerOnly)
      : block_(block), minimumLength_(minimumLength) {}

  // The next descriptor, or nothing at the end of the block and from the
  // first damaged descriptor on.
  std::optional<Descriptor> next() {
    if (damage_ != Damage::kNone || offset_ == block_.size()) {
      return std::nullopt;
    }
    const size_t left = block_.size() - offset_;
    if (left < kHeaderSize) {
      damage_ = Damage::kHeaderCut;
      return std::nullopt;
    }
    const uint8_t length = block_[offset_];
    const uint8_t type = block_[offset_ + 1];
    damagedLength_ = length;
    if (length < minimumLength_(type)) {
      damage_ = Damage::kTooShort;
      return std::nullopt;
    }
    if (length > left) {
      damage_ = Damage::kPastEnd;
      return std::nullopt;
    }
    Descriptor descriptor{type, block_.subspan(offset_, length)};
    offset_ += length;
    return descriptor;
  }

  // What ended the walk early; kNone while it runs and after a whole block.
  Damage damage() const { return damage_; }
  // The bLength of the damaged descriptor, for kTooShort and kPastEnd.
  uint8_t damagedLength() const { return damagedLength_; }

 private:
  std::span<const uint8_t> block_;
  size_t (*minimumLength_)(uint8_t type);
  size_t offset_ = 0;
  Damage damage_ = Damage::kNone;
  uint8_t damagedLength_ = 0;
};

inline uint16_t readWord(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace usbkit::descriptor
