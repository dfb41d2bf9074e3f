// The records a client of a device server exchanges with it, laid out from
// the protocol's tables on their own: the tests hold the server to these
// bytes, so nothing here is taken from the server's code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deziv/records.h"

namespace DeviceClient {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kParameterValue = Deziv::recordCode("PV");
constexpr uint32_t kParameterRange = Deziv::recordCode("PR");
constexpr uint32_t kParameterList = Deziv::recordCode("PL");
constexpr uint32_t kParameterInteger = Deziv::recordCode("PC");
constexpr uint32_t kParameterString = Deziv::recordCode("PS");
constexpr uint32_t kParameterSteps = Deziv::recordCode("PI");
constexpr uint32_t kParameterEdit = Deziv::recordCode("PE");
constexpr uint32_t kParameterMark = Deziv::recordCode("PM");
constexpr uint32_t kKeepAlive = Deziv::recordCode("KA");
constexpr uint32_t kFileRequest = Deziv::recordCode("FR");
constexpr uint32_t kFileAnswer = Deziv::recordCode("FD");

// Sizes of the fixed records.
constexpr uint32_t kValueRecordSize = 152;    // 'PV', 'PC' (and 'PI', 'PE', 'PM' as this client sends them)
constexpr uint32_t kRangeRecordSize = 232;    // 'PR'
constexpr uint32_t kListRecordSize = 2200;    // 'PL'
constexpr uint32_t kStringRecordSize = 404;   // 'PS'
constexpr uint32_t kFileAnswerSize = 4128;    // 'FD'
constexpr uint32_t kFileRequestSize = 32;     // what this client sends as 'FR'

// Offsets inside a parameter record.
constexpr size_t kPathOffset = 16;
constexpr size_t kPathCapacity = 128;
constexpr size_t kDisabledOffset = 144;
constexpr size_t kValueOffset = 148;

// "XY" for a record code, "0x1234" for one that is not two letters.
std::string codeText(uint32_t code);

// A record with its header filled; sender and receiver are the client's to set.
Bytes emptyRecord(uint32_t code, uint32_t size);
void setHeader(Bytes& record, int32_t sender, int32_t receiver);

Bytes parameterValueRecord(std::string_view path, float value);           // 'PV'
Bytes parameterIntegerRecord(std::string_view path, int32_t value);       // 'PC'
Bytes parameterStringRecord(std::string_view path, std::string_view value);  // 'PS'
Bytes parameterStepsRecord(std::string_view path, int16_t steps);         // 'PI'
Bytes parameterPathRecord(uint32_t code, std::string_view path);          // 'PE', 'PM': only the path
Bytes keepAliveRecord();                                                   // 'KA', header only
Bytes fileRequestRecord(uint32_t value);                                   // 'FR', value at offset 16

// A parameter record as the server sends it; fields that the record's kind
// does not carry stay empty.
struct ParameterRecord {
  uint32_t code = 0;
  std::string path;
  uint16_t disabled = 0;
  float value = 0;          // 'PV', 'PR', 'PL'
  int32_t integer = 0;      // 'PC'
  std::string text;         // 'PS'
  float minimum = 0, maximum = 0, middle = 0, defaultValue = 0;  // 'PR'
  std::string curve, units;                                        // 'PR'
  std::vector<std::string> entries;                                // 'PL'
  bool zeroPadded = true;   // every byte that no field fills is 0
};

// Refuses a record of another code or size, and texts without their end.
std::optional<ParameterRecord> readParameterRecord(const uint8_t* record, size_t size);

// Its header repeats the request's identifiers swapped: sender is the
// request's receiver, receiver the request's sender.
struct FileAnswer {
  int32_t sender = 0, receiver = 0;
  uint32_t requestValue = 0;
  uint16_t status = 0;
  bool zeroPadded = true;
};
std::optional<FileAnswer> readFileAnswer(const uint8_t* record, size_t size);

}  // namespace DeviceClient
