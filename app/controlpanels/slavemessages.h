// The two message bodies through which a cascadable device tells which
// master it is chained behind: "QuerySlave" goes to the device's server,
// "UpdateSlave" comes back from it in any of the four body formats.
#pragma once

#include <cstdint>

#include "deziv/records.h"
#include "foundation/storage/messagebody.h"
#include "foundation/text/string.h"

namespace Gearbay::SlaveMessages {

inline constexpr const char* kQuerySlave = "QuerySlave";
inline constexpr const char* kUpdateSlave = "UpdateSlave";

// What an "UpdateSlave" says: the sending server and the master it names.
// An empty key means that the device has no master.
struct MasterReference {
  int32_t sender = 0;
  QEL::UID masterClass{};  // all zero when missing or not a UID
  QEL::String masterKey;
};

// Writes "QuerySlave" as JSON into the buffer, addressed from sender to
// receiver. False when the document could not be written.
bool writeQuerySlave(QEL::MessageBodyBuffer& out, int32_t sender, int32_t receiver);

// The network library's view of a body held by the framework's record.
Deziv::MessageBody toNetworkBody(const QEL::MessageBody& body);

// Reads an "UpdateSlave" from a record that a receiver was handed. False for
// anything else: a record that is no message body or shorter than one, a
// body whose size and data disagree, an unreadable payload, another message.
bool readUpdateSlave(const Deziv::NetworkRecordHeader* record, MasterReference& out);

}  // namespace Gearbay::SlaveMessages
