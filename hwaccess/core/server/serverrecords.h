// The records a device server exchanges with its clients through the network
// library, beside the message bodies. Every record starts with the library's
// 16-byte header; the layouts are fixed (little-endian, natural alignment)
// because clients on other computers read and write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "deziv/records.h"

namespace ServerRecord {

constexpr uint32_t code(const char (&letters)[3]) { return Deziv::recordCode(letters); }

constexpr uint32_t kParameterValue = code("PV");
constexpr uint32_t kParameterRange = code("PR");
constexpr uint32_t kParameterList = code("PL");
constexpr uint32_t kParameterInteger = code("PC");
constexpr uint32_t kParameterString = code("PS");
constexpr uint32_t kParameterStep = code("PI");
constexpr uint32_t kParameterEdit = code("PE");
constexpr uint32_t kParameterMode = code("PM");
constexpr uint32_t kKeepAlive = code("KA");
constexpr uint32_t kFileAnswer = code("FA");
constexpr uint32_t kFileData = code("FD");
constexpr uint32_t kFileStatus = code("FS");
constexpr uint32_t kFileRequest = code("FR");
constexpr uint32_t kRemoteCommand = code("BO");
constexpr uint32_t kMachineInfo = code("MI");
constexpr uint32_t kTimeCheck = code("TC");
static_assert(kParameterValue == 0x5056 && kParameterRange == 0x5052 && kParameterList == 0x504C);
static_assert(kParameterInteger == 0x5043 && kParameterString == 0x5053 && kParameterStep == 0x5049);
static_assert(kParameterEdit == 0x5045 && kParameterMode == 0x504D && kKeepAlive == 0x4B41);
static_assert(kFileAnswer == 0x4641 && kFileData == 0x4644 && kFileStatus == 0x4653 && kFileRequest == 0x4652);
static_assert(kRemoteCommand == 0x424F && kMachineInfo == 0x4D49 && kTimeCheck == 0x5443);

constexpr int kPathSize = 128;   // NUL-terminated: at most 127 characters
constexpr int kShortTextSize = 32;
constexpr int kListTextSize = 2048;
constexpr int kStringSize = 256;

// The part every parameter record shares: the parameter's path and whether
// it is disabled.
struct ParameterHead {
  Deziv::NetworkRecordHeader header;
  char path[kPathSize];
  uint16_t disabled;  // 1 when the parameter is not enabled
  uint16_t reserved;
};
static_assert(sizeof(ParameterHead) == 148);
static_assert(offsetof(ParameterHead, path) == 16 && offsetof(ParameterHead, disabled) == 144);

struct ParameterValue {  // 'PV'
  ParameterHead head;
  float value;
};
static_assert(sizeof(ParameterValue) == 152 && offsetof(ParameterValue, value) == 148);

struct ParameterRange {  // 'PR'
  ParameterHead head;
  float value;
  float minimum;
  float maximum;
  float curveMiddle;
  float defaultValue;
  char curveName[kShortTextSize];
  char units[kShortTextSize];
};
static_assert(sizeof(ParameterRange) == 232);
static_assert(offsetof(ParameterRange, value) == 148 && offsetof(ParameterRange, minimum) == 152 &&
              offsetof(ParameterRange, maximum) == 156 && offsetof(ParameterRange, curveMiddle) == 160 &&
              offsetof(ParameterRange, defaultValue) == 164 && offsetof(ParameterRange, curveName) == 168 &&
              offsetof(ParameterRange, units) == 200);

struct ParameterList {  // 'PL'
  ParameterHead head;
  float value;
  char entries[kListTextSize];  // joined by line feeds
};
static_assert(sizeof(ParameterList) == 2200);
static_assert(offsetof(ParameterList, value) == 148 && offsetof(ParameterList, entries) == 152);

struct ParameterInteger {  // 'PC'
  ParameterHead head;
  int32_t value;
};
static_assert(sizeof(ParameterInteger) == 152 && offsetof(ParameterInteger, value) == 148);

struct ParameterString {  // 'PS'
  ParameterHead head;
  char value[kStringSize];
};
static_assert(sizeof(ParameterString) == 404 && offsetof(ParameterString, value) == 148);

// 'PI' from a client: steps the parameter by count (down when negative).
struct ParameterStep {
  ParameterHead head;
  int16_t count;
};
static_assert(offsetof(ParameterStep, count) == 148);
constexpr uint32_t kParameterStepFixedSize = 150;

// 'FR' from a client: what the answer repeats of it.
struct FileRequestHead {
  Deziv::NetworkRecordHeader header;
  uint32_t value;
};
static_assert(sizeof(FileRequestHead) == 20 && offsetof(FileRequestHead, value) == 16);

// 'FD', the answer to a file request.
struct FileAnswer {
  Deziv::NetworkRecordHeader header;
  uint32_t requestValue;
  uint8_t reserved[8];
  uint16_t status;  // kSubscribed or kNotSubscribed
  uint16_t reserved2;
  uint8_t data[4096];

  static constexpr uint16_t kSubscribed = 3;
  static constexpr uint16_t kNotSubscribed = 4;
};
static_assert(sizeof(FileAnswer) == 4128);
static_assert(offsetof(FileAnswer, requestValue) == 16 && offsetof(FileAnswer, reserved) == 20 &&
              offsetof(FileAnswer, status) == 28 && offsetof(FileAnswer, data) == 32);

// 'BO' from a client: the command sits at offset 32.
constexpr uint32_t kRemoteCommandFixedSize = 36;
constexpr uint32_t kRemoteCommandOffset = 32;

}  // namespace ServerRecord
