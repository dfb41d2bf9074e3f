/*
 * Plays a network client for tests: it sends records and message bodies through the network
 * manager and writes down what went out and what came in. Bodies go through sendBodyData and flat
 * records through sendRecord, and both end in send, which adds the sent entry; the manager hands
 * incoming records to receive, which adds the others. The queries for received entries filter that
 * one transcript and return copies. A test sends, calls pumpNetwork to let deliveries happen, and
 * then looks at the transcript.
 */
#include "deviceclient/deviceclient.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "deziv/networkmanager.h"

namespace DeviceClient {

using Json = nlohmann::ordered_json;

// Gives "" for a body that did not decode, is no object, or has an id that is missing or no
// string, so callers can compare without checking first.
std::string TranscriptEntry::messageId() const {
  if (!decoded || !message.is_object()) {
    return "";
  }
  auto id = message.find("id");
  return id != message.end() && id->is_string() ? id->get<std::string>() : "";
}

std::string TranscriptEntry::describe() const {
  std::string text = direction == Direction::kSent ? "sent " : "received ";
  text += codeText(code) + " size " + std::to_string(size) + " " + std::to_string(sender) + "->" +
          std::to_string(receiver);
  if (isBody) {
    text += decoded ? " " + message.dump() : " (data does not decode, " + std::to_string(data.size()) + " bytes)";
  }
  return text;
}

// Registers this object by its address and passes id_ along to be filled in, so a Client has to
// stay where it is until the destructor removes it.
Client::Client() { ZUGetNetworkManager()->addReceiver(&id_, this); }

Client::~Client() {
  if (id_ != 0) {
    ZUGetNetworkManager()->removeReceiver(id_);
  }
}

int32_t Client::send(const Deziv::NetworkRecordHeader* record, TranscriptEntry entry) {
  entry.direction = TranscriptEntry::Direction::kSent;
  entry.sendResult = ZUGetNetworkManager()->send(record, 0);
  // The entry is added after the network call, also when that call fails. Should receive run
  // during the call, its entries stand ahead of this one.
  transcript_.push_back(std::move(entry));
  return transcript_.back().sendResult;
}

int32_t Client::sendBodyData(uint32_t code, const Bytes& data) {
  Deziv::MessageBody body;
  body.header.code = code;
  body.header.sender = id_;
  body.header.receiver = server_;
  body.data = data.empty() ? nullptr : data.data();
  body.dataSize = int32_t(data.size());
  TranscriptEntry entry;
  entry.code = code;
  entry.size = body.header.size;
  entry.sender = id_;
  entry.receiver = server_;
  entry.isBody = true;
  entry.data = data;
  // The data is decoded again instead of keeping the message the caller had, so broken data sent
  // on purpose shows in the transcript as not decoding.
  auto decoded = decodeBodyData(data.data(), data.size(), code);
  entry.decoded = decoded.has_value();
  if (decoded) {
    entry.message = std::move(*decoded);
  }
  // The transcript gets a copy of the body without its data pointer, which means nothing once the
  // call is over. The body that is sent keeps it.
  Deziv::MessageBody cleared = body;
  cleared.data = nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&cleared);
  entry.record.assign(bytes, bytes + sizeof(cleared));
  return send(&body.header, std::move(entry));
}

int32_t Client::sendMessage(const Json& message, uint32_t code) {
  return sendBodyData(code, encodeBodyData(message, code));
}

int32_t Client::subscribe(const SubscribeDetails& details, uint32_t code) {
  Json message;
  message["id"] = "Subscribe";
  // Empty texts are left out of the message altogether; the two fields after the loop are sent
  // whatever their value.
  const std::pair<const char*, const std::string*> texts[] = {
      {"clientName", &details.name},       {"clientInternalName", &details.internalName},
      {"clientType", &details.type},       {"clientIdentifier", &details.identifier},
      {"clientDescription", &details.description}, {"clientOptions", &details.options}};
  for (const auto& [key, value] : texts) {
    if (!value->empty()) {
      message[key] = *value;
    }
  }
  message["clientWANConnection"] = details.wanConnection;
  message["clientEncoding"] = details.encoding;
  return sendMessage(message, code);
}

int32_t Client::unsubscribe() { return sendMessage(Json{{"id", "Unsubscribe"}}); }

int32_t Client::synchronize(const Json& values, const Json& children) {
  Json message;
  message["id"] = "Synchronize";
  message["values"] = values;
  message["children"] = children;
  return sendMessage(message);
}

// Takes the record by value because setHeader stamps this client and its server into it. A record
// shorter than a header is not stamped, and its entry keeps the raw bytes without header fields.
int32_t Client::sendRecord(Bytes record) {
  setHeader(record, id_, server_);
  TranscriptEntry entry;
  entry.record = record;
  if (record.size() >= sizeof(Deziv::NetworkRecordHeader)) {
    Deziv::NetworkRecordHeader header;
    std::memcpy(&header, record.data(), sizeof(header));
    entry.code = header.code;
    entry.size = header.size;
    entry.sender = header.sender;
    entry.receiver = header.receiver;
  }
  return send(reinterpret_cast<const Deziv::NetworkRecordHeader*>(record.data()), std::move(entry));
}

int32_t Client::sendParameterValue(const std::string& path, float value) {
  return sendRecord(parameterValueRecord(path, value));
}

int32_t Client::sendParameterInteger(const std::string& path, int32_t value) {
  return sendRecord(parameterIntegerRecord(path, value));
}

int32_t Client::sendParameterString(const std::string& path, const std::string& value) {
  return sendRecord(parameterStringRecord(path, value));
}

int32_t Client::sendParameterSteps(const std::string& path, int16_t steps) {
  return sendRecord(parameterStepsRecord(path, steps));
}

int32_t Client::sendKeepAlive() { return sendRecord(keepAliveRecord()); }

int32_t Client::sendFileRequest(uint32_t value) { return sendRecord(fileRequestRecord(value)); }

int32_t Client::receive(const Deziv::NetworkRecordHeader* record) {
  TranscriptEntry entry;
  entry.direction = TranscriptEntry::Direction::kReceived;
  // A null record still leaves an entry, with nothing but its direction set, so a test counting
  // received entries notices it.
  if (record == nullptr) {
    transcript_.push_back(std::move(entry));
    return 0;
  }
  entry.code = record->code;
  entry.size = record->size;
  entry.sender = record->sender;
  entry.receiver = record->receiver;
  const auto* bytes = reinterpret_cast<const uint8_t*>(record);
  // Copies as many bytes as the size field states, so that field must not claim more than the
  // record holds.
  entry.record.assign(bytes, bytes + record->size);
  // The size check comes before the cast, since data and dataSize lie behind the plain header.
  if (Deziv::MessageBody::isBodyCode(record->code) && record->size >= sizeof(Deziv::MessageBody)) {
    const auto* body = reinterpret_cast<const Deziv::MessageBody*>(record);
    entry.isBody = true;
    const auto* data = static_cast<const uint8_t*>(body->data);
    if (data != nullptr && body->dataSize > 0) {
      entry.data.assign(data, data + body->dataSize);
    }
    // The pointer is blanked as in sendBodyData; the bytes it led to are already copied into
    // entry.data.
    std::memset(entry.record.data() + offsetof(Deziv::MessageBody, data), 0, sizeof(void*));
    auto decoded = decodeBodyData(entry.data.data(), entry.data.size(), record->code);
    entry.decoded = decoded.has_value();
    if (decoded) {
      entry.message = std::move(*decoded);
    }
  }
  transcript_.push_back(std::move(entry));
  return 0;
}

std::vector<TranscriptEntry> Client::received() const {
  std::vector<TranscriptEntry> found;
  for (const TranscriptEntry& entry : transcript_) {
    if (entry.direction == TranscriptEntry::Direction::kReceived) {
      found.push_back(entry);
    }
  }
  return found;
}

std::vector<TranscriptEntry> Client::receivedCode(uint32_t code) const {
  std::vector<TranscriptEntry> found;
  for (const TranscriptEntry& entry : received()) {
    if (entry.code == code) {
      found.push_back(entry);
    }
  }
  return found;
}

std::vector<TranscriptEntry> Client::receivedMessages(const std::string& id) const {
  std::vector<TranscriptEntry> found;
  for (const TranscriptEntry& entry : received()) {
    if (entry.isBody && entry.messageId() == id) {
      found.push_back(entry);
    }
  }
  return found;
}

std::string Client::transcriptText() const {
  std::string text = "transcript of client " + std::to_string(id_) + ":\n";
  for (const TranscriptEntry& entry : transcript_) {
    text += "  " + entry.describe() + "\n";
  }
  return text;
}

// Rounds is an upper limit. A round does the idle work and then polls with a time-out of 0, so the
// loop ends without waiting once nothing more is readable.
void pumpNetwork(int rounds) {
  Deziv::NetworkManagerInterface* network = ZUGetNetworkManager();
  for (int i = 0; i < rounds; ++i) {
    network->idle();
    pollfd pending{network->pendingDescriptor(), POLLIN, 0};
    if (pending.fd < 0 || poll(&pending, 1, 0) <= 0) {
      return;
    }
  }
}

namespace Malformed {

// Keeps the first bytes and makes the size field agree with the new length, so the record is too
// short for its code but consistent in itself. Below 8 bytes there is no whole size field to
// rewrite.
Bytes cutShort(Bytes record, uint32_t size) {
  // Never longer than what it holds: the library copies what the field says.
  size = std::min<uint32_t>(size, uint32_t(record.size()));
  record.resize(size);
  if (record.size() >= 8) {
    std::memcpy(record.data() + 4, &size, sizeof(size));
  }
  return record;
}

// Fills the whole path field with letters, so a search for the terminator finds none inside it.
Bytes pathWithoutEnd(uint32_t code) {
  Bytes record = emptyRecord(code, code == kParameterString ? kStringRecordSize : kValueRecordSize);
  std::memset(record.data() + kPathOffset, 'a', kPathCapacity);
  return record;
}

Bytes stringWithoutEnd(const std::string& path) {
  Bytes record = parameterStringRecord(path, "");
  std::memset(record.data() + kValueOffset, 'x', 256);
  return record;
}

}  // namespace Malformed

}  // namespace DeviceClient
