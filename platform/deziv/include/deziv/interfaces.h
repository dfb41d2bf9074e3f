// Tables that the network library calls. None of them is reference counted:
// their owners register them and remove them before they go away.
#pragma once

#include <cstdint>

#include "deziv/records.h"

namespace Deziv {

// Told, on the thread that runs the manager's idle work, of the servers it knows.
class NetworkListenerInterface {
 public:
  virtual void serverAvailable(int32_t serverId, const LocalServerRecord* record) = 0;  // 0
  virtual void serverUnavailable(int32_t serverId) = 0;                                // 1
  virtual void serverChanged(int32_t serverId) = 0;                                    // 2

 protected:
  ~NetworkListenerInterface() = default;
};

class NetworkErrorListenerInterface {
 public:
  virtual void errorReported(const NetworkErrorRecord* record) = 0;  // 0

 protected:
  ~NetworkErrorListenerInterface() = default;
};

// A client end that receives the records sent to its identifier.
class NetworkMessageReceiverInterface {
 public:
  virtual int32_t receive(const NetworkRecordHeader* record) = 0;  // 0

 protected:
  ~NetworkMessageReceiverInterface() = default;
};

// The head of a server's record of one subscribed client; each server keeps
// what else it knows of the client behind it.
struct NetworkClientRecord {
  uint32_t clientId = 0;
  int64_t lastActivity = 0;  // milliseconds of the server's clock
};

// A server as the library calls it. A server registers itself
// (ZURegisterServer) before it is published under its own address, and the
// library calls only servers that did.
class NetworkServerInterface {
 public:
  virtual int32_t receive(NetworkConnection* connection, const NetworkRecordHeader* record) = 0;  // 0
  virtual void destroy() = 0;                                                                      // 1
  virtual int64_t clockMilliseconds() = 0;                                                         // 2
  virtual int32_t handleMI(NetworkConnection* connection, const NetworkRecordHeader* record) = 0;  // 3
  virtual int32_t handleTC(NetworkConnection* connection, const NetworkRecordHeader* record) = 0;  // 4
  virtual int32_t handleFileRequest(NetworkConnection* connection, const NetworkRecordHeader* record) = 0;  // 5
  virtual int32_t handleBO(NetworkConnection* connection, const NetworkRecordHeader* record) = 0;  // 6
  virtual int32_t handleMessage(NetworkConnection* connection, const MessageBody* body) = 0;       // 7
  virtual int32_t handleParameter(NetworkConnection* connection, const NetworkRecordHeader* record) = 0;  // 8
  virtual void synchronizeAll() = 0;                                                               // 9
  virtual void subscriptionLost(NetworkClientRecord* client) = 0;                                  // 10
  virtual void clientsChanged() = 0;                                                               // 11
  virtual void afterRecord(NetworkConnection* connection, const NetworkRecordHeader* record) = 0;  // 12

 protected:
  ~NetworkServerInterface() = default;
};

}  // namespace Deziv
