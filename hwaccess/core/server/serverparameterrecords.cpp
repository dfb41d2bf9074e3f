/*
 * Translates between parameters and the fixed-layout records exchanged with clients. Outgoing, a
 * parameter's type and the kind of change select one layout of the union, which is zeroed first so
 * that the text helpers need not write terminators. Incoming, a record's size is checked before
 * its texts, and only then is a view of it handed out.
 */
#include "core/server/serverparameterrecords.h"

#include <algorithm>
#include <cstring>

#include "core/data/coreparameter.h"
#include "core/runtime/corefourcc.h"
#include "core/server/deviceservercomponent.h"

namespace {

// Copies at most N - 1 characters and writes no terminator, so the target must already be zeroed.
// Stopping at an embedded NUL keeps whatever follows it in the source out of the record.
template <std::size_t N>
void copyText(char (&to)[N], std::string_view text) {
  std::size_t length = std::min(text.size(), N - 1);
  std::size_t nul = text.substr(0, length).find('\0');
  if (nul != std::string_view::npos) length = nul;
  std::memcpy(to, text.data(), length);
}

// Keeps used at or below sizeof to - 1, so the last byte stays 0 and the room computed below
// cannot wrap. A null entry still takes its line, which preserves positions: "A", null, "C"
// becomes "A\n\nC". Entries that don't fit are cut or dropped.
void joinEntries(char (&to)[ServerRecord::kListTextSize], const CoreListParameter& list) {
  std::size_t used = 0;
  for (int32_t i = 0; i < list.entryCount(); ++i) {
    if (i > 0) {
      if (used + 1 >= sizeof to) return;
      to[used++] = '\n';
    }
    const char* entry = list.entryText(i);
    std::string_view text = entry ? entry : "";
    std::size_t count = std::min(text.size(), sizeof to - 1 - used);
    std::memcpy(to + used, text.data(), count);
    used += count;
  }
}

// Where a text field of `size` bytes at `offset` has its terminator.
bool textEnds(const uint8_t* bytes, uint32_t recordSize, uint32_t offset, uint32_t size) {
  // Without this test the unsigned subtraction below would wrap. For a 128-byte field at offset 40
  // in a 60-byte record, only the 20 bytes present are searched.
  if (recordSize < offset) return false;
  uint32_t room = std::min(size, recordSize - offset);
  return std::memchr(bytes + offset, 0, room) != nullptr;
}

}  // namespace

void fillParameterRecord(OutgoingParameterRecord& record, CoreParameter& parameter, std::string_view path,
                         int32_t kind) {
  std::memset(&record, 0, sizeof record);
  copyText(record.head.path, path);
  record.head.disabled = parameter.enabled() ? 0 : 1;
  bool integer = parameter.descriptor().type == CoreParameter::kInteger;
  // Integers are kept out even if they count as numeric; they and strings use one layout whatever
  // the kind.
  if (parameter.isNumeric() && !integer) {
    if (kind == DeviceServerComponent::kPropertiesChanged) {
      // Asked before the range layout is filled, because a list sends its entries in place of
      // limits.
      if (auto* list = static_cast<const CoreListParameter*>(parameter.queryInterface(coreFourCC("LPar")))) {
        record.header.code = ServerRecord::kParameterList;
        record.header.size = sizeof(ServerRecord::ParameterList);
        record.list.value = float(parameter.value());
        joinEntries(record.list.entries, *list);
        return;
      }
      record.header.code = ServerRecord::kParameterRange;
      record.header.size = sizeof(ServerRecord::ParameterRange);
      record.range.value = float(parameter.value());
      record.range.minimum = float(parameter.minimum());
      record.range.maximum = float(parameter.maximum());
      record.range.defaultValue = float(parameter.defaultValue());
      if (auto* curve = static_cast<const CoreCurveParameter*>(parameter.queryInterface(coreFourCC("NPar")))) {
        record.range.curveMiddle = float(curve->curveMiddle());
        copyText(record.range.curveName, curve->curveName() ? curve->curveName() : "");
      }
      copyText(record.range.units, parameter.units() ? parameter.units() : "");
      return;
    }
    record.header.code = ServerRecord::kParameterValue;
    record.header.size = sizeof(ServerRecord::ParameterValue);
    record.value.value = float(parameter.value());
    return;
  }
  if (integer) {
    record.header.code = ServerRecord::kParameterInteger;
    record.header.size = sizeof(ServerRecord::ParameterInteger);
    record.integer.value = parameter.intValue();
    return;
  }
  record.header.code = ServerRecord::kParameterString;
  record.header.size = sizeof(ServerRecord::ParameterString);
  char text[CoreParameter::kStringCapacity] = {};
  parameter.readString(text);
  // The conversion to string_view below measures the text by its NUL, so one is forced into the
  // last byte.
  text[sizeof text - 1] = 0;
  copyText(record.string.value, text);
}

// On failure only reason is set and checked stays untouched; on success reason is left as it was.
bool checkClientParameterRecord(const Deziv::NetworkRecordHeader& record, ClientParameterRecord& checked,
                                const char*& reason) {
  using namespace ServerRecord;
  uint32_t fixed = 0;
  switch (record.code) {
    case kParameterValue:
    case kParameterInteger:
      fixed = sizeof(ParameterValue);
      break;
    case kParameterString:
      fixed = sizeof(ParameterString);
      break;
    case kParameterStep:
      fixed = kParameterStepFixedSize;
      break;
    case kParameterEdit:
    case kParameterMode:
      // These codes may end before disabled, so that field must not be read from them.
      fixed = offsetof(ParameterHead, disabled);
      break;
    default:
      reason = "not a parameter record";
      return false;
  }
  if (record.size < fixed) {
    reason = "shorter than its fixed part";
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  if (!textEnds(bytes, record.size, offsetof(ParameterHead, path), kPathSize)) {
    reason = "path without an end";
    return false;
  }
  if (record.code == kParameterString && !textEnds(bytes, record.size, offsetof(ParameterString, value), kStringSize)) {
    reason = "text without an end";
    return false;
  }
  checked.code = record.code;
  // Building the view scans for the NUL that textEnds has just found. Both path and record point
  // into the caller's record and are valid only as long as it is.
  checked.path = reinterpret_cast<const char*>(bytes + offsetof(ParameterHead, path));
  checked.record = &record;
  return true;
}
