// The root of a device server's tree and the server the network library
// calls: the client table with its time-outs, subscriptions, full and partial
// synchronisation, and the records clients send.
//
// The server takes no lock: every operation, the network library's calls
// included, runs on one thread at a time (the main thread's idle work).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/runtime/corename.h"
#include "core/runtime/corevector.h"
#include "core/server/deviceserverclient.h"
#include "core/server/deviceservercomponent.h"
#include "deziv/networkmanager.h"

class CoreMessageAttributes;
class CoreParameter;

class DeviceServerBase : public DeviceServerComponent, public Deziv::NetworkServerInterface {
 public:
  // More subscribers than this are refused (no record, no reply).
  static constexpr int32_t kMaxClients = 64;
  static constexpr int64_t kTimeOutCheckMs = 1500;
  // A check later than this after the previous one means the server itself
  // was starved; its clients are given the benefit of the doubt.
  static constexpr int64_t kStarvedCheckMs = 3000;

  // The managers default to the network library's process-wide ones; the
  // server keeps them for its lifetime and never releases them.
  DeviceServerBase(std::string_view name, uint32_t bodyCode, int32_t clientTimeoutMs,
                   Deziv::NetworkManagerInterface* network = nullptr,
                   Deziv::FileTransferManagerInterface* fileTransfers = nullptr);
  ~DeviceServerBase() override;
  DeviceServerBase(const DeviceServerBase&) = delete;
  DeviceServerBase& operator=(const DeviceServerBase&) = delete;

  // 'Comp', 'SvCo', 'SvRt' and 'IPaO'.
  void* queryInterface(uint32_t code) override;
  // Client time-outs, then every child's idle.
  void idle() override;
  DeviceServerBase* serverRoot() override { return this; }
  // "Subscribe", "Unsubscribe" and "Synchronize" from a client.
  void handleMessage(const CoreMessageAttributes& message) override;
  // Puts replacement in child's place under parent (or at its end) and sends
  // the new part to every client. False when an argument is null.
  virtual bool replaceChild(CoreComponent* parent, CoreComponent* child, CoreComponent* replacement);
  // Sends a full synchronisation to a client that just subscribed.
  virtual void clientSubscribed(DeviceServerClient& client);

  // A full synchronisation to one client, or to every client when null.
  void synchronize(const DeviceServerClient* client);
  // Sends a parameter's record to every client: 'PV', 'PR', 'PL', 'PC' or
  // 'PS' by its type and the kind of change.
  void sendParameter(const DeviceServerComponent& component, CoreParameter& parameter, int32_t kind);

  // The key to publish the device under: the network library calls the
  // server through it.
  Deziv::NetworkServerInterface* networkKey() { return this; }

  int32_t serverIdentifier() const { return serverIdentifier_; }
  // The identifier the network library gave the published device; 0 when withdrawn.
  void setServerIdentifier(int32_t identifier) { serverIdentifier_ = identifier; }
  bool paused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }
  uint32_t bodyCode() const { return bodyCode_; }
  int32_t clientTimeoutMs() const { return clientTimeoutMs_; }
  const CoreName64& defaultClientOptions() const { return defaultClientOptions_; }
  void setDefaultClientOptions(std::string_view options) { defaultClientOptions_ = options; }

  int32_t clientCount() const { return clients_.count(); }
  DeviceServerClient* clientAt(int32_t index) const {
    return index >= 0 && index < clients_.count() ? static_cast<DeviceServerClient*>(clients_[index]) : nullptr;
  }
  DeviceServerClient* findClient(int32_t clientId) const;

  // The network library's view of the server.
  int32_t receive(Deziv::NetworkConnection* connection, const Deziv::NetworkRecordHeader* record) override;
  void destroy() override { delete this; }
  int64_t clockMilliseconds() override;
  int32_t handleMI(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override { return 0; }
  int32_t handleTC(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override { return 0; }
  // Answers with 'FD': status 3 for a subscribed client, 4 for anyone else.
  int32_t handleFileRequest(Deziv::NetworkConnection* connection, const Deziv::NetworkRecordHeader* record) override;
  int32_t handleBO(Deziv::NetworkConnection* connection, const Deziv::NetworkRecordHeader* record) override;
  int32_t handleMessage(Deziv::NetworkConnection* connection, const Deziv::MessageBody* body) override;
  int32_t handleParameter(Deziv::NetworkConnection* connection, const Deziv::NetworkRecordHeader* record) override;
  void synchronizeAll() override;
  void subscriptionLost(Deziv::NetworkClientRecord* client) override;
  void clientsChanged() override {}
  void afterRecord(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override {}

 protected:
  // A remote command ('RpAm' or 'RpCo') from a 'BO' record; none has an
  // effect on this server.
  virtual void remoteCommand(uint32_t /*command*/) {}

  Deziv::NetworkManagerInterface& network() const { return *network_; }

 private:
  void subscribe(const CoreMessageAttributes& message);
  void unsubscribe(int32_t clientId);
  void checkClientTimeOuts();
  void removeClientAt(int32_t index);
  void touch(int32_t clientId);
  // Sends a reply body ("SubscriptionReply", "SubscriptionLost") to one client.
  void sendReply(int32_t clientId, const char* id);
  // Hands a record to the network library, addressed from this server.
  int32_t sendRecord(Deziv::NetworkRecordHeader& record, int32_t receiver);
  int32_t sendToEveryClient(Deziv::NetworkRecordHeader& record);

  int32_t serverIdentifier_ = 0;
  bool paused_ = false;
  uint32_t bodyCode_;
  int32_t clientTimeoutMs_;
  Deziv::NetworkManagerInterface* network_;
  Deziv::FileTransferManagerInterface* fileTransfers_;
  CoreObjectVector clients_{5};
  int64_t lastTimeOutCheckMs_ = 0;
  CoreName64 defaultClientOptions_;
};
