/*
 * Converts between the framework's message bodies and the network library's records for the slave
 * query and its answer. A query is written into a buffer and wrapped as a network record; an
 * answer goes the other way, being checked as a record, copied, rewrapped as a framework body and
 * parsed.
 */
#include "controlpanels/slavemessages.h"

#include <cstring>

#include "foundation/storage/messageattributes.h"
#include "foundation/text/uidtext.h"

namespace Gearbay::SlaveMessages {

bool writeQuerySlave(QEL::MessageBodyBuffer& out, int32_t sender, int32_t receiver) {
  QEL::MessageAttributes message(kQuerySlave);
  QEL::Variant value;
  message.setArg(0, value.setInt(sender));
  message.setArg(1, value.setInt(receiver));
  return message.saveToData(out);
}

// Only the pointer to the payload is taken over, so the body's data must outlive the returned
// record.
Deziv::MessageBody toNetworkBody(const QEL::MessageBody& body) {
  Deziv::MessageBody record;
  record.header.code = body.formatCode;
  record.header.size = sizeof(Deziv::MessageBody);
  record.header.sender = body.sender;
  record.header.receiver = body.receiver;
  record.data = body.data;
  record.dataSize = body.dataSize;
  return record;
}

// The size is tested before the copy, which reads a full MessageBody from the record. Until the
// message's name has matched, out is left untouched, so a false return keeps its old contents.
bool readUpdateSlave(const Deziv::NetworkRecordHeader* record, MasterReference& out) {
  if (record == nullptr || !Deziv::MessageBody::isBodyCode(record->code) ||
      record->size < sizeof(Deziv::MessageBody)) {
    return false;
  }
  // Copied whole: the library's records need not be aligned for the data pointer.
  Deziv::MessageBody network;
  std::memcpy(static_cast<void*>(&network), static_cast<const void*>(record), sizeof network);
  if (network.dataSize < 0 || (network.dataSize > 0 && network.data == nullptr)) {
    return false;
  }
  QEL::MessageBody body;
  body.formatCode = network.header.code;
  body.sender = network.header.sender;
  body.receiver = network.header.receiver;
  body.data = const_cast<void*>(network.data);  // only read
  body.dataSize = network.dataSize;

  QEL::MessageAttributes message;
  if (!message.loadFromData(body) || std::strcmp(message.getID(), kUpdateSlave) != 0) {
    return false;
  }
  out.sender = network.header.sender;
  // Cleared before parsing, so that a reused out does not start from the class of an earlier
  // answer.
  out.masterClass = QEL::UID{};
  QEL::parseUID(out.masterClass, message.getString("classId"));
  out.masterKey = message.getString("persistentId");
  return true;
}

}  // namespace Gearbay::SlaveMessages
