// Results of the USB kit. 0 is success. The kit's failures use the numbers of
// the SDK's status table where one fits, so the SDK passes them on unchanged;
// the failures of a transfer that the table has no name for carry the system
// error code that a Windows USB stack gives for them, which the SDK's callers
// already know.
#pragma once

#include <cstdint>

namespace usbkit {

using Status = uint32_t;

inline constexpr Status kOk = 0;
inline constexpr Status kFailed = 0xEE000001;
inline constexpr Status kTimeout = 0xEE000003;
inline constexpr Status kAborted = 0xEE000005;        // the transfer was cancelled (abort)
inline constexpr Status kInUse = 0xEE000006;          // interface claimed by someone else, or busy
inline constexpr Status kAccessDenied = 0xEE00000B;   // no permission to open the device
inline constexpr Status kNoMemory = 0xEE000020;
inline constexpr Status kNoDevices = 0xEE000023;
inline constexpr Status kNotSupported = 0xEE000030;
inline constexpr Status kNotOpened = 0xEE000033;
inline constexpr Status kNotAvailable = 0xEE000034;
inline constexpr Status kInvalidParameter = 0xEE000041;
inline constexpr Status kInvalidLength = 0xEE000042;
inline constexpr Status kInvalidIndex = 0xEE000047;
inline constexpr Status kInvalidDescriptor = 0xEE000050;
inline constexpr Status kInvalidFormat = 0xEE000051;    // a filter text that does not parse
inline constexpr Status kBufferTooSmall = 0xEE000074;
inline constexpr Status kAlreadyOpen = 0xEE000085;

// System error codes for what the table above has no name for.
inline constexpr Status kStalled = 31;             // the endpoint answered with a stall
inline constexpr Status kMoreData = 234;           // the device sent more than the buffer holds
inline constexpr Status kIoError = 1117;           // the transfer failed on the bus
inline constexpr Status kDeviceGone = 1167;        // the device is no longer connected

}  // namespace usbkit
