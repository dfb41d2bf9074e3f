/*
 * Sorts the records that reach a test device's server and answers its queries. Records that are
 * message bodies go from receive to handleMessage, which decodes them and counts them by their id;
 * others are counted and passed on to the network manager. The master, the answer code and the
 * counters share one mutex, held just long enough to read or change them and never across a send
 * or a hand-over.
 */
#include "cascadeserver.h"

#include "deviceclient/bodycodec.h"
#include "deziv/networkmanager.h"

namespace TestFamily {

// Registering comes last, once every member is initialised. The identifier is kept by reference,
// so it must outlive this server.
CascadeServer::CascadeServer(const std::atomic<uint32_t>& serverId) : serverId_(serverId) {
  ZURegisterServer(this);
}

CascadeServer::~CascadeServer() { ZUUnregisterServer(this); }

void CascadeServer::setMaster(const char* classId, const char* deviceId) {
  std::lock_guard lock(mutex_);
  // Null is stored as empty, because assigning a null pointer to a std::string is undefined.
  masterClassId_ = classId != nullptr ? classId : "";
  masterDeviceId_ = deviceId != nullptr ? deviceId : "";
}

void CascadeServer::setAnswerCode(uint32_t code) {
  std::lock_guard lock(mutex_);
  answerCode_ = code;
}

ServerCounters CascadeServer::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

int32_t CascadeServer::receive(Deziv::NetworkConnection* connection, const Deziv::NetworkRecordHeader* record) {
  // Code and size are both checked before the cast, or a shorter record would be read past its
  // end.
  if (record != nullptr && Deziv::MessageBody::isBodyCode(record->code) &&
      record->size >= sizeof(Deziv::MessageBody)) {
    return handleMessage(connection, reinterpret_cast<const Deziv::MessageBody*>(record));
  }
  {
    std::lock_guard lock(mutex_);
    ++counters_.otherRecords;
  }
  return ZUGetNetworkManager()->handleRecord(connection, record);
}

int32_t CascadeServer::handleMessage(Deziv::NetworkConnection*, const Deziv::MessageBody* body) {
  auto message = DeviceClient::decodeBodyData(static_cast<const uint8_t*>(body->data), size_t(body->dataSize),
                                              body->header.code);
  std::string id;
  // A body that does not decode, or whose id is no string, such as {"id": 5}, leaves id empty and
  // counts as another message.
  if (message && message->is_object() && message->contains("id") && (*message)["id"].is_string()) {
    id = (*message)["id"].get<std::string>();
  }
  if (id == "QuerySlave") {
    {
      // This scope must close before answerQuery, which takes the same non-recursive mutex and
      // would deadlock.
      std::lock_guard lock(mutex_);
      ++counters_.queries;
      counters_.lastQuerySender = body->header.sender;
    }
    answerQuery(body->header.sender);
  } else {
    std::lock_guard lock(mutex_);
    ++(id == "UpdateSlave" ? counters_.updates : counters_.otherMessages);
  }
  return 0;
}

void CascadeServer::answerQuery(int32_t to) {
  nlohmann::ordered_json answer;
  uint32_t code;
  {
    // Both master identifiers and the code are copied under one lock, so a simultaneous setMaster
    // cannot mix two masters in an answer.
    std::lock_guard lock(mutex_);
    answer["id"] = "UpdateSlave";
    answer["classId"] = masterClassId_;
    answer["persistentId"] = masterDeviceId_;
    code = answerCode_;
  }
  DeviceClient::Bytes data = DeviceClient::encodeBodyData(answer, code);
  Deziv::MessageBody body;
  body.header.code = code;
  body.header.sender = int32_t(serverId_.load());
  body.header.receiver = to;
  // The body merely points into data, which therefore has to stay in scope through the send.
  body.data = data.data();
  body.dataSize = int32_t(data.size());
  ZUGetNetworkManager()->send(&body.header, 0);
}

}  // namespace TestFamily
