// Parameter records: the one the server sends for a changed parameter, and
// the checks a client's record passes before the server acts on it.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/server/serverrecords.h"

class CoreParameter;

// Room for the largest record the server sends about a parameter, 8-byte
// aligned like every record.
union OutgoingParameterRecord {
  Deziv::NetworkRecordHeader header;
  ServerRecord::ParameterHead head;
  ServerRecord::ParameterValue value;
  ServerRecord::ParameterRange range;
  ServerRecord::ParameterList list;
  ServerRecord::ParameterInteger integer;
  ServerRecord::ParameterString string;
  uint64_t alignment;
};

// Fills the record for a change of `kind` (value or properties): 'PL' or
// 'PR' for new properties of a numeric parameter, 'PV' for its new value,
// 'PC' or 'PS' for any change of an integer or string parameter. Unused
// bytes are 0; the path is cut to 127 characters.
void fillParameterRecord(OutgoingParameterRecord& record, CoreParameter& parameter, std::string_view path,
                         int32_t kind);

// A parameter record from a client, checked: its size holds the code's
// fixed part and its texts end inside their fields.
struct ClientParameterRecord {
  uint32_t code = 0;
  std::string_view path;
  const void* record = nullptr;
};

// False, with a reason, for a record the server must not act on.
bool checkClientParameterRecord(const Deziv::NetworkRecordHeader& record, ClientParameterRecord& checked,
                                const char*& reason);
