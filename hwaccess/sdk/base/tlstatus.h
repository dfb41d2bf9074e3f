// Status codes of the USB device SDK and the DFU engine. 0 is success; the
// engine's failures lie in 0xEE0000xx. Only the engine's codes are used,
// since callers and the DFU facade's status table know no others; where one
// code covers several causes, the trace names the cause.
#pragma once

#include <cstdint>

using TLSTATUS = uint32_t;

inline constexpr TLSTATUS TLSTATUS_SUCCESS = 0x00000000;
inline constexpr TLSTATUS TLSTATUS_FAILED = 0xEE000001;
inline constexpr TLSTATUS TLSTATUS_TIMEOUT = 0xEE000003;
inline constexpr TLSTATUS TLSTATUS_ABORTED = 0xEE000005;
inline constexpr TLSTATUS TLSTATUS_IN_USE = 0xEE000006;
inline constexpr TLSTATUS TLSTATUS_ALREADY_DONE = 0xEE000008;
inline constexpr TLSTATUS TLSTATUS_ACCESS_DENIED = 0xEE00000B;
inline constexpr TLSTATUS TLSTATUS_NO_MEMORY = 0xEE000020;
inline constexpr TLSTATUS TLSTATUS_NO_RESOURCES = 0xEE000021;
inline constexpr TLSTATUS TLSTATUS_NO_MATCH = 0xEE000027;
inline constexpr TLSTATUS TLSTATUS_NOT_SUPPORTED = 0xEE000030;
inline constexpr TLSTATUS TLSTATUS_NOT_POSSIBLE = 0xEE000031;
inline constexpr TLSTATUS TLSTATUS_NOT_ALLOWED = 0xEE000032;
inline constexpr TLSTATUS TLSTATUS_NOT_AVAILABLE = 0xEE000034;
inline constexpr TLSTATUS TLSTATUS_INVALID_PARAMETER = 0xEE000041;
inline constexpr TLSTATUS TLSTATUS_INVALID_LENGTH = 0xEE000042;
inline constexpr TLSTATUS TLSTATUS_INVALID_BUFFER_SIZE = 0xEE000043;
inline constexpr TLSTATUS TLSTATUS_INVALID_TYPE = 0xEE000046;
inline constexpr TLSTATUS TLSTATUS_INVALID_INDEX = 0xEE000047;
inline constexpr TLSTATUS TLSTATUS_INVALID_HANDLE = 0xEE000048;
inline constexpr TLSTATUS TLSTATUS_INVALID_DEVICE_STATE = 0xEE000049;
inline constexpr TLSTATUS TLSTATUS_INVALID_DESCRIPTOR = 0xEE000050;
inline constexpr TLSTATUS TLSTATUS_INVALID_FORMAT = 0xEE000051;
inline constexpr TLSTATUS TLSTATUS_INVALID_CONFIGURATION = 0xEE000052;
inline constexpr TLSTATUS TLSTATUS_INVALID_FILE = 0xEE000055;
inline constexpr TLSTATUS TLSTATUS_INVALID_DATA = 0xEE000057;
inline constexpr TLSTATUS TLSTATUS_INVALID_ADDRESS = 0xEE000058;
inline constexpr TLSTATUS TLSTATUS_INVALID_SIZE = 0xEE000059;
inline constexpr TLSTATUS TLSTATUS_VERSION_MISMATCH = 0xEE000060;
inline constexpr TLSTATUS TLSTATUS_LENGTH_MISMATCH = 0xEE000061;
inline constexpr TLSTATUS TLSTATUS_MAGIC_MISMATCH = 0xEE000062;
inline constexpr TLSTATUS TLSTATUS_CHECKSUM_ERROR = 0xEE000069;
inline constexpr TLSTATUS TLSTATUS_CHECKSUM_MISSING = 0xEE00006B;
inline constexpr TLSTATUS TLSTATUS_WRONG_DEVICE_STATE = 0xEE000073;
inline constexpr TLSTATUS TLSTATUS_BUFFER_TOO_SMALL = 0xEE000074;
inline constexpr TLSTATUS TLSTATUS_OBJECT_NOT_FOUND = 0xEE000081;
inline constexpr TLSTATUS TLSTATUS_PARAMETER_REJECTED = 0xEE000084;
inline constexpr TLSTATUS TLSTATUS_ALREADY_OPEN = 0xEE000085;
inline constexpr TLSTATUS TLSTATUS_READ_FILE_FAILED = 0xEE000091;

// A device in dfuERROR: the low byte carries the device's bStatus.
inline constexpr TLSTATUS TLSTATUS_DFU_STATUS_ERROR = 0xEE001100;

// A file that cannot be opened, sought, measured or read: the C run-time
// error number rides in the low bits.
inline constexpr TLSTATUS TLSTATUS_FILE_ERROR_BASE = 0xE0010000;

constexpr TLSTATUS tlStatusFromErrno(int error) {
  return TLSTATUS_FILE_ERROR_BASE + static_cast<TLSTATUS>(error & 0xFFFF);
}
