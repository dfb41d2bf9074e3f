/*
 * Guards the boundary to the network library: the isValid overloads judge a record by its
 * presence, size and text ends, and the text helpers turn its UTF-8 into strings. A refusal is
 * reported as a debug warning and a false result, so the caller has to test a record before
 * reading its fields.
 */
#include "network/serverrecords.h"

#include <cstring>

#include "foundation/text/textoutput.h"

namespace Gearbay::ServerRecords {

namespace {

// The search is bounded by the field: 63 characters and a zero pass, 64 characters without one do
// not.
bool isTerminated(const char (&field)[64]) { return std::memchr(field, '\0', sizeof(field)) != nullptr; }

}  // namespace

bool isValid(const Deziv::LocalServerRecord* record) {
  if (record == nullptr) {
    QEL::debugWarning("Network: server report without a record refused\n");
    return false;
  }
  // Size is checked after null because it is read through the pointer. It must match exactly; a
  // larger record is refused as well as a smaller one.
  if (record->size != int32_t(sizeof(Deziv::LocalServerRecord))) {
    QEL::debugWarning("Network: server record of %d bytes refused\n", record->size);
    return false;
  }
  return true;
}

bool isValid(const Deziv::ServerInfoRecord& record) {
  if (record.size != int32_t(sizeof(Deziv::ServerInfoRecord))) {
    QEL::debugWarning("Network: server information of %d bytes refused\n", record.size);
    return false;
  }
  // Comes after the size check, since only a record of the expected size is known to hold these
  // fields.
  if (!isTerminated(record.hostAddress) || !isTerminated(record.hostName)) {
    QEL::debugWarning("Network: server information with an unterminated host text refused\n");
    return false;
  }
  return true;
}

bool isValid(const Deziv::NetworkErrorRecord* record) {
  if (record == nullptr) {
    QEL::debugWarning("Network: error report without a record refused\n");
    return false;
  }
  if (record->size != int32_t(sizeof(Deziv::NetworkErrorRecord))) {
    QEL::debugWarning("Network: error record of %d bytes refused\n", record->size);
    return false;
  }
  return true;
}

QEL::String utf8Text(const char* text) { return QEL::String(text != nullptr ? text : "", QEL::kEncodingUtf8); }

QEL::String utf8Text(const char (&field)[64]) {
  const void* end = std::memchr(field, '\0', sizeof(field));
  // The length is measured within the field: "Hall" followed by a zero gives 4, and a field
  // without a zero gives all 64 bytes instead of reading on into the next member.
  const int length = end != nullptr ? int(static_cast<const char*>(end) - field) : int(sizeof(field));
  QEL::String text;
  text.assign(field, QEL::kEncodingUtf8, length);
  return text;
}

Deziv::ServerInfoRecord emptyInfoRecord() { return Deziv::ServerInfoRecord{}; }

}  // namespace Gearbay::ServerRecords
