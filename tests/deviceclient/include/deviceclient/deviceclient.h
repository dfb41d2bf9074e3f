// A client of a device server, as another program on the network would be
// one: it gets an identifier from the network library, sends records and
// message bodies to a server's identifier, and receives what the server
// sends back when the library's idle work runs. It answers nothing on its
// own, so a client that is not told to send anything has gone quiet.
//
// Everything sent and received is kept in a transcript, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "deviceclient/bodycodec.h"
#include "deviceclient/clientrecords.h"
#include "deziv/interfaces.h"

namespace DeviceClient {

struct TranscriptEntry {
  enum class Direction { kSent, kReceived };
  Direction direction = Direction::kSent;
  uint32_t code = 0;
  uint32_t size = 0;
  int32_t sender = 0;
  int32_t receiver = 0;
  Bytes record;  // as it went; a body's data pointer is cleared
  Bytes data;    // a body's data
  bool isBody = false;
  bool decoded = false;  // a body whose data decoded in its code's format
  nlohmann::ordered_json message;
  int32_t sendResult = 0;  // what the library answered to a send

  // The decoded message's "id", or "" for anything else.
  std::string messageId() const;
  std::string describe() const;
};

// The members of a "Subscribe" that a client fills; an empty text is left out.
struct SubscribeDetails {
  std::string name = "Test Client";
  std::string internalName;
  std::string type;
  std::string identifier;
  std::string description;
  std::string options;
  int wanConnection = 0;
  int encoding = 0;
};

class Client final : public Deziv::NetworkMessageReceiverInterface {
 public:
  // Registers with the process's network manager.
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int32_t id() const { return id_; }
  void setServer(int32_t serverId) { server_ = serverId; }
  int32_t server() const { return server_; }

  int32_t subscribe(const SubscribeDetails& details = {}, uint32_t code = Deziv::MessageBody::kJson);
  int32_t unsubscribe();
  // A client's "Synchronize": the values (and children) to set.
  int32_t synchronize(const nlohmann::ordered_json& values,
                      const nlohmann::ordered_json& children = nlohmann::ordered_json::object());
  int32_t sendMessage(const nlohmann::ordered_json& message, uint32_t code = Deziv::MessageBody::kJson);
  // A body whose data is given as it stands (damaged data, a wrong code).
  int32_t sendBodyData(uint32_t code, const Bytes& data);

  int32_t sendParameterValue(const std::string& path, float value);
  int32_t sendParameterInteger(const std::string& path, int32_t value);
  int32_t sendParameterString(const std::string& path, const std::string& value);
  int32_t sendParameterSteps(const std::string& path, int16_t steps);
  int32_t sendKeepAlive();
  int32_t sendFileRequest(uint32_t value);
  // Any record, with sender and receiver set by the client; the record's own
  // size field is sent as it stands, so a record may claim less than it holds.
  int32_t sendRecord(Bytes record);

  // NetworkMessageReceiverInterface
  int32_t receive(const Deziv::NetworkRecordHeader* record) override;

  const std::vector<TranscriptEntry>& transcript() const { return transcript_; }
  std::vector<TranscriptEntry> received() const;
  std::vector<TranscriptEntry> receivedCode(uint32_t code) const;
  // The received bodies whose message has this "id".
  std::vector<TranscriptEntry> receivedMessages(const std::string& id) const;
  void clearTranscript() { transcript_.clear(); }
  std::string transcriptText() const;

 private:
  int32_t send(const Deziv::NetworkRecordHeader* record, TranscriptEntry entry);

  int32_t id_ = 0;
  int32_t server_ = 0;
  std::vector<TranscriptEntry> transcript_;
};

// Runs the network library's idle work until nothing is pending (at most
// `rounds` passes), as the application's idle task would.
void pumpNetwork(int rounds = 16);

// Records a careless or hostile client might send.
namespace Malformed {
// The record cut to `size` bytes, its size field saying so: a record too
// short for its own fixed part.
Bytes cutShort(Bytes record, uint32_t size);
// A parameter record whose path fills its field without a terminator.
Bytes pathWithoutEnd(uint32_t code);
// A 'PS' whose string value fills its field without a terminator.
Bytes stringWithoutEnd(const std::string& path);
}  // namespace Malformed

}  // namespace DeviceClient
