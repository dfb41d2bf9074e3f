// The bulk command channel's wire: the 8-byte frame header both directions
// carry (little-endian) and the vendor control requests on the interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korsdk::bulkwire {

inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kTotalLength = 0;  // 2 bytes: payload length + 8
inline constexpr size_t kProtocolId = 2;
inline constexpr size_t kMessageCode = 3;
inline constexpr size_t kUniqueId = 4;
inline constexpr size_t kMessageStatus = 5;  // reserved (0) in a command

inline constexpr uint8_t kProtocol = 1;
inline constexpr uint8_t kCodeCommand = 0x01;
inline constexpr uint8_t kCodeResponse = 0x81;

// Control requests: device-to-host, vendor, recipient interface; wIndex is
// the interface number.
inline constexpr uint8_t kRequestType = 0xC1;
inline constexpr uint8_t kRequestProtocolVersion = 0x00;
inline constexpr uint16_t kProtocolVersionLength = 2;
inline constexpr uint8_t kRequestMaxLength = 0x01;
inline constexpr uint16_t kMaxLengthCommand = 0;   // wValue
inline constexpr uint16_t kMaxLengthResponse = 1;  // wValue
inline constexpr uint16_t kMaxLengthLength = 4;
inline constexpr unsigned kControlTimeoutMs = 1000;

inline constexpr uint8_t kSupportedMajor = 1;
inline constexpr uint8_t kSupportedMinor = 0;
inline constexpr uint32_t kMinMaxLength = 8;
inline constexpr uint32_t kMaxMaxLength = 65535;

inline constexpr uint32_t kMinTimeoutMs = 1;
inline constexpr uint32_t kMaxTimeoutMs = 30000;

}  // namespace korsdk::bulkwire
