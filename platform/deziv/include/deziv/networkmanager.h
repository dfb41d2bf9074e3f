// The network library's process-wide managers and plain entry points.
//
// Servers published here are announced to the listeners of this process;
// records sent to an identifier reach the registered server or receiver that
// holds it. Every callback runs inside idle(), which the owner of the main
// loop calls: nothing reaches a listener, receiver or server on another thread.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "deziv/interfaces.h"
#include "deziv/records.h"

#define DEZIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace Deziv {

// Results of the manager's operations.
constexpr int32_t kOk = 0;
constexpr int32_t kNotHandled = 1;
constexpr int32_t kInvalidArgument = 2;
constexpr int32_t kAlreadyPublished = 3;
constexpr int32_t kUnknownKey = 4;
constexpr int32_t kUnknownIdentifier = 5;

// Errors reported to error listeners.
constexpr int32_t kErrorSimulated = 1003;

class NetworkManagerInterface {
 public:
  // 0: the handling of a record that a server did not know.
  virtual int32_t handleRecord(NetworkConnection* connection, const NetworkRecordHeader* record) = 0;
  virtual int32_t startListening(int32_t flags) = 0;  // 1: 0 when listening
  virtual void stopListening() = 0;                   // 2
  virtual int32_t start(int32_t a, int32_t b, int32_t c) = 0;  // 3
  virtual void setLocalName(const char* name) = 0;    // 4: host name reported for local servers
  virtual void configure(int32_t value) = 0;          // 5
  virtual int32_t addListener(NetworkListenerInterface* listener) = 0;     // 6
  virtual int32_t removeListener(NetworkListenerInterface* listener) = 0;  // 7
  // 8: the key names the server from now on; the record is copied. Mode and
  // context are kept with the server.
  virtual int32_t publish(uint32_t* serverId, const void* key, const LocalServerRecord* record, int32_t mode,
                          void* context) = 0;
  virtual int32_t withdraw(const void* key) = 0;  // 9
  virtual int32_t updateFlags(const void* key, void* context, const uint32_t* flags) = 0;  // 10
  virtual int32_t reserved11() = 0;
  virtual int32_t reserved12() = 0;
  virtual int32_t reserved13() = 0;
  // 14: the receiver gets a new identifier, stored in *receiverId.
  virtual int32_t addReceiver(int32_t* receiverId, NetworkMessageReceiverInterface* receiver) = 0;
  virtual int32_t removeReceiver(int32_t receiverId) = 0;  // 15
  // 16: copies the record (and a message body's data) and delivers it to the
  // identifier in its header at the next idle().
  virtual int32_t send(const NetworkRecordHeader* record, int32_t flags) = 0;
  virtual int32_t reserved17() = 0;
  virtual int32_t reserved18() = 0;
  virtual void idle() = 0;  // 19: the pending work; main thread
  virtual int32_t getServerInfo(ServerInfoRecord* record, int32_t serverId) = 0;  // 20
  virtual int32_t reserved21() = 0;
  virtual int32_t reserved22() = 0;
  virtual int32_t reserved23() = 0;
  virtual void rescan(int32_t mode) = 0;  // 24: tells listeners again of every server
  virtual int32_t reserved25() = 0;
  virtual int32_t addErrorListener(NetworkErrorListenerInterface* listener) = 0;     // 26
  virtual int32_t removeErrorListener(NetworkErrorListenerInterface* listener) = 0;  // 27
  virtual void simulateErrors() = 0;                                                 // 28
  virtual int32_t reserved29() = 0;
  virtual int32_t reserved30() = 0;
  virtual int32_t isNetworkClient(int32_t clientId) = 0;  // 31: non-zero for a client on another computer

  // 32: readable while idle() has work, so a main loop may sleep on it.
  virtual int pendingDescriptor() = 0;

 protected:
  ~NetworkManagerInterface() = default;
};

class FileTransferManagerInterface {
 public:
  virtual int32_t handleRecord(NetworkConnection* connection, const NetworkRecordHeader* record) = 0;  // 0
  virtual int32_t reserved1() = 0;
  virtual int32_t reserved2() = 0;
  virtual int32_t reserved3() = 0;
  // 4: ends the client's transfers (flag 0 after it left, 1 after a time-out).
  virtual void endClientTransfers(int32_t clientId, int32_t flag) = 0;

 protected:
  ~FileTransferManagerInterface() = default;
};

using ReportFunction = void (*)(const char* line);

}  // namespace Deziv

DEZIV_EXPORT Deziv::NetworkManagerInterface* ZUGetNetworkManager();
DEZIV_EXPORT Deziv::FileTransferManagerInterface* ZUGetFileTransferManager();

// A server says that the library may call it; it unregisters before it goes
// away, which also withdraws it when it is still published.
DEZIV_EXPORT void ZURegisterServer(Deziv::NetworkServerInterface* server);
DEZIV_EXPORT void ZUUnregisterServer(Deziv::NetworkServerInterface* server);

// Log lines of the library and of servers go to the report function (none:
// they are dropped). Any thread.
DEZIV_EXPORT void ZUSetReportFunction(Deziv::ReportFunction function);
DEZIV_EXPORT void ZUReportMessage(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
