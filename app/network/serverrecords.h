// Checks on the records that the network library hands the listener, before
// anything is read from them: a record of the wrong size or with a text that
// runs off its end is refused rather than read past its end.
#pragma once

#include "deziv/records.h"
#include "foundation/text/string.h"

namespace Gearbay::ServerRecords {

bool isValid(const Deziv::LocalServerRecord* record);
bool isValid(const Deziv::ServerInfoRecord& record);
bool isValid(const Deziv::NetworkErrorRecord* record);

// A zero-terminated UTF-8 text of the library; empty for null.
QEL::String utf8Text(const char* text);
// A fixed text field of a valid record.
QEL::String utf8Text(const char (&field)[64]);

// A request record as the library expects it: size set, everything else zero.
Deziv::ServerInfoRecord emptyInfoRecord();

}  // namespace Gearbay::ServerRecords
