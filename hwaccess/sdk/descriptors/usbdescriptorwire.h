// Descriptor types and field offsets of USB 2.0 chapter 9, as they lie in a
// configuration descriptor block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korsdk::usbwire {

inline constexpr uint8_t kTypeConfiguration = 2;
inline constexpr uint8_t kTypeInterface = 4;
inline constexpr uint8_t kTypeEndpoint = 5;
inline constexpr uint8_t kTypeInterfaceAssociation = 11;
inline constexpr uint8_t kTypeSuperSpeedEndpointCompanion = 48;

inline constexpr size_t kHeaderSize = 2;
inline constexpr size_t kConfigurationSize = 9;
inline constexpr size_t kInterfaceSize = 9;
inline constexpr size_t kEndpointSize = 7;
inline constexpr size_t kInterfaceAssociationSize = 8;
inline constexpr size_t kSuperSpeedEndpointCompanionSize = 6;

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
inline constexpr uint8_t kTransferTypeBulk = 0x02;

}  // namespace korsdk::usbwire
