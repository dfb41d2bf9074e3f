/*
 * Builds the fixed-layout records a client sends and reads those it receives, placing fields at
 * byte offsets in a buffer instead of going through structs. The builders start from emptyRecord,
 * which zeroes the buffer and sets code and size; sender and receiver stay 0 until setHeader fills
 * them in before sending. The readers check code and size first and then take the fields out.
 * Padding that is not zero is reported in a flag and does not reject the record.
 */
#include "deviceclient/clientrecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace DeviceClient {

namespace {

// The type of the argument decides how many bytes are written, so an int16_t takes two and a float
// four. memcpy is used because an offset into a byte buffer need not be aligned for T. Nothing
// checks the bounds; the offset must lie inside the record.
template <class T>
void put(Bytes& record, size_t offset, T value) {
  std::memcpy(record.data() + offset, &value, sizeof(T));
}

template <class T>
T get(const uint8_t* record, size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof(T));
  return value;
}

// Cut to leave room for the terminator, as a sender of fixed fields must.
void putText(Bytes& record, size_t offset, size_t capacity, std::string_view text) {
  // With a capacity of 256 at most 255 bytes are copied. The terminator is not written here: it is
  // the 0 that emptyRecord left behind the text.
  size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(record.data() + offset, text.data(), length);
}

// The text of a fixed field, or nothing when it has no terminator inside
// the field; marks the record when bytes behind the terminator are not 0.
std::optional<std::string> getText(const uint8_t* record, size_t offset, size_t capacity, bool& zeroPadded) {
  const uint8_t* field = record + offset;
  const auto* end = static_cast<const uint8_t*>(std::memchr(field, 0, capacity));
  if (end == nullptr) {
    return std::nullopt;
  }
  if (std::any_of(end, field + capacity, [](uint8_t byte) { return byte != 0; })) {
    zeroPadded = false;
  }
  return std::string(reinterpret_cast<const char*>(field), size_t(end - field));
}

bool allZero(const uint8_t* from, size_t count) {
  return std::all_of(from, from + count, [](uint8_t byte) { return byte == 0; });
}

Bytes pathRecord(uint32_t code, uint32_t size, std::string_view path) {
  Bytes record = emptyRecord(code, size);
  putText(record, kPathOffset, kPathCapacity, path);
  return record;
}

}  // namespace

// Shows a code as its two letters when both bytes are capitals, so 0x5056 gives "PV". A code with
// other bytes, or with something in the upper half, is shown in hexadecimal, as 0x5031 is.
std::string codeText(uint32_t code) {
  char first = char((code >> 8) & 0xFF), second = char(code & 0xFF);
  if ((code >> 16) == 0 && first >= 'A' && first <= 'Z' && second >= 'A' && second <= 'Z') {
    return std::string{first, second};
  }
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", code);
  return text;
}

Bytes emptyRecord(uint32_t code, uint32_t size) {
  // The buffer has room for a whole header even when a smaller size is asked for, while the size
  // field keeps the number passed in.
  Bytes record(std::max<size_t>(size, sizeof(Deziv::NetworkRecordHeader)), 0);
  put(record, 0, code);
  put(record, 4, size);
  return record;
}

void setHeader(Bytes& record, int32_t sender, int32_t receiver) {
  if (record.size() >= sizeof(Deziv::NetworkRecordHeader)) {
    put(record, 8, sender);
    put(record, 12, receiver);
  }
}

Bytes parameterValueRecord(std::string_view path, float value) {
  Bytes record = pathRecord(kParameterValue, kValueRecordSize, path);
  put(record, kValueOffset, value);
  return record;
}

Bytes parameterIntegerRecord(std::string_view path, int32_t value) {
  Bytes record = pathRecord(kParameterInteger, kValueRecordSize, path);
  put(record, kValueOffset, value);
  return record;
}

Bytes parameterStringRecord(std::string_view path, std::string_view value) {
  Bytes record = pathRecord(kParameterString, kStringRecordSize, path);
  putText(record, kValueOffset, 256, value);
  return record;
}

// Writes two bytes at the value offset; the rest of the value field stays 0.
Bytes parameterStepsRecord(std::string_view path, int16_t steps) {
  Bytes record = pathRecord(kParameterSteps, kValueRecordSize, path);
  put(record, kValueOffset, steps);
  return record;
}

Bytes parameterPathRecord(uint32_t code, std::string_view path) { return pathRecord(code, kValueRecordSize, path); }

Bytes keepAliveRecord() { return emptyRecord(kKeepAlive, sizeof(Deziv::NetworkRecordHeader)); }

Bytes fileRequestRecord(uint32_t value) {
  Bytes record = emptyRecord(kFileRequest, kFileRequestSize);
  put(record, 16, value);
  return record;
}

std::optional<ParameterRecord> readParameterRecord(const uint8_t* record, size_t size) {
  if (record == nullptr || size < sizeof(Deziv::NetworkRecordHeader)) {
    return std::nullopt;
  }
  ParameterRecord read;
  read.code = get<uint32_t>(record, 0);
  uint32_t declared = get<uint32_t>(record, 4);
  uint32_t expected = 0;
  switch (read.code) {
    case kParameterValue:
    case kParameterInteger:
      expected = kValueRecordSize;
      break;
    case kParameterRange:
      expected = kRangeRecordSize;
      break;
    case kParameterList:
      expected = kListRecordSize;
      break;
    case kParameterString:
      expected = kStringRecordSize;
      break;
    default:
      return std::nullopt;
  }
  // Both the size field and the real length must equal the size for the code. The reads at fixed
  // offsets below rely on this check and do no bounds checks of their own.
  if (declared != expected || size != expected) {
    return std::nullopt;
  }
  auto path = getText(record, kPathOffset, kPathCapacity, read.zeroPadded);
  if (!path) {
    return std::nullopt;
  }
  read.path = *path;
  read.disabled = get<uint16_t>(record, kDisabledOffset);
  // The two bytes at 146 count as padding. The flag can go from true to false here and in getText,
  // but not back, so one stray byte anywhere marks the record.
  read.zeroPadded = read.zeroPadded && get<uint16_t>(record, 146) == 0;
  switch (read.code) {
    case kParameterValue:
      read.value = get<float>(record, kValueOffset);
      break;
    case kParameterInteger:
      read.integer = get<int32_t>(record, kValueOffset);
      break;
    case kParameterRange: {
      read.value = get<float>(record, 148);
      read.minimum = get<float>(record, 152);
      read.maximum = get<float>(record, 156);
      read.middle = get<float>(record, 160);
      read.defaultValue = get<float>(record, 164);
      auto curve = getText(record, 168, 32, read.zeroPadded);
      auto units = getText(record, 200, 32, read.zeroPadded);
      if (!curve || !units) {
        return std::nullopt;
      }
      read.curve = *curve;
      read.units = *units;
      break;
    }
    case kParameterList: {
      read.value = get<float>(record, 148);
      auto joined = getText(record, 152, 2048, read.zeroPadded);
      if (!joined) {
        return std::nullopt;
      }
      // "a\nb" gives two entries and "a\n" gives "a" and an empty one, since what follows the last
      // line break is added too. Empty text gives no entries instead of a single empty one.
      if (!joined->empty()) {
        size_t start = 0;
        for (size_t end; (end = joined->find('\n', start)) != std::string::npos; start = end + 1) {
          read.entries.push_back(joined->substr(start, end - start));
        }
        read.entries.push_back(joined->substr(start));
      }
      break;
    }
    case kParameterString: {
      auto text = getText(record, kValueOffset, 256, read.zeroPadded);
      if (!text) {
        return std::nullopt;
      }
      read.text = *text;
      break;
    }
    default:
      break;
  }
  return read;
}

std::optional<FileAnswer> readFileAnswer(const uint8_t* record, size_t size) {
  if (record == nullptr || size != kFileAnswerSize || get<uint32_t>(record, 0) != kFileAnswer ||
      get<uint32_t>(record, 4) != kFileAnswerSize) {
    return std::nullopt;
  }
  FileAnswer answer;
  answer.sender = get<int32_t>(record, 8);
  answer.receiver = get<int32_t>(record, 12);
  answer.requestValue = get<uint32_t>(record, 16);
  answer.status = get<uint16_t>(record, 28);
  // Padding is checked in three ranges: bytes 20 to 27, 30 to 31 and 32 to 4127. The status at 28
  // sits between the first two and is left out.
  answer.zeroPadded = allZero(record + 20, 8) && allZero(record + 30, 2) && allZero(record + 32, 4096);
  return answer;
}

}  // namespace DeviceClient
