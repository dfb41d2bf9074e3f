// The in-process network manager. Publishers, listeners, receivers and
// servers of one process meet here; all callbacks run inside idle().
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "deziv/networkmanager.h"
#include "pendingsignal.h"
#include "recordcopy.h"
#include "serverentry.h"

namespace Deziv {

// Calls that change something put an Event in events_ under mutex_, and idle() later hands the
// events out without the lock. A callback may therefore publish or send; that work waits for the
// next idle().
class NetworkManager final : public NetworkManagerInterface {
 public:
  static NetworkManager& instance();

  NetworkManager() = default;
  ~NetworkManager() = default;
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;

  int32_t handleRecord(NetworkConnection* connection, const NetworkRecordHeader* record) override;
  int32_t startListening(int32_t flags) override;
  void stopListening() override;
  int32_t start(int32_t a, int32_t b, int32_t c) override;
  void setLocalName(const char* name) override;
  void configure(int32_t value) override;
  // Also queues an announcement for the servers already published, so a late listener catches up.
  // Adding the same listener twice has no further effect.
  int32_t addListener(NetworkListenerInterface* listener) override;
  // Drops what is still queued for the listener; a listener that is not registered gives
  // kInvalidArgument.
  int32_t removeListener(NetworkListenerInterface* listener) override;
  int32_t publish(uint32_t* serverId, const void* key, const LocalServerRecord* record, int32_t mode,
                  void* context) override;
  int32_t withdraw(const void* key) override;
  int32_t updateFlags(const void* key, void* context, const uint32_t* flags) override;
  int32_t reserved11() override { return 0; }
  int32_t reserved12() override { return 0; }
  int32_t reserved13() override { return 0; }
  int32_t addReceiver(int32_t* receiverId, NetworkMessageReceiverInterface* receiver) override;
  int32_t removeReceiver(int32_t receiverId) override;
  int32_t send(const NetworkRecordHeader* record, int32_t flags) override;
  int32_t reserved17() override { return 0; }
  int32_t reserved18() override { return 0; }
  void idle() override;
  int32_t getServerInfo(ServerInfoRecord* record, int32_t serverId) override;
  int32_t reserved21() override { return 0; }
  int32_t reserved22() override { return 0; }
  int32_t reserved23() override { return 0; }
  void rescan(int32_t mode) override;
  int32_t reserved25() override { return 0; }
  int32_t addErrorListener(NetworkErrorListenerInterface* listener) override;
  int32_t removeErrorListener(NetworkErrorListenerInterface* listener) override;
  void simulateErrors() override;
  int32_t reserved29() override { return 0; }
  int32_t reserved30() override { return 0; }
  int32_t isNetworkClient(int32_t clientId) override;
  // Stays owned by pending_, which closes it; callers may poll it but must not close it.
  int pendingDescriptor() override { return pending_.descriptor(); }

  // Records reach a server only if it is registered here and also published with its own address
  // as the key.
  void registerServer(NetworkServerInterface* server);
  // Also withdraws the server's published entry and drops records still queued for it.
  void unregisterServer(NetworkServerInterface* server);

  bool isListening() const;

 private:
  struct Event {
    enum class Kind { Available, Unavailable, Changed, Error, Record };
    explicit Event(Kind eventKind) : kind(eventKind) {}

    Kind kind;
    // Untyped because it can hold either kind of listener; kind decides which type to cast back
    // to.
    void* target = nullptr;  // the listener, or null for a record
    int32_t serverId = 0;
    // Shared ownership keeps the texts alive for a queued announcement even if the entry is
    // withdrawn first.
    std::shared_ptr<ServerSnapshot> snapshot;
    int32_t errorCode = 0;
    std::string errorText;
    std::shared_ptr<RecordCopy> record;
  };

  // Must not lock mutex_ itself: the caller holds it, and std::mutex is not recursive.
  void queue(Event event);                  // with the lock held
  void queueToListeners(Event::Kind kind, int32_t serverId, const std::shared_ptr<ServerSnapshot>& snapshot);
  void deliver(Event& event);               // without the lock
  ServerEntry* findByKey(const void* key);
  ServerEntry* findById(int32_t id);
  void withdrawEntry(std::vector<ServerEntry>::iterator entry);

  mutable std::mutex mutex_;
  // Growing or erasing invalidates ServerEntry pointers and iterators into this vector, so look an
  // entry up again after a change.
  std::vector<ServerEntry> servers_;
  std::vector<NetworkListenerInterface*> listeners_;
  std::vector<NetworkErrorListenerInterface*> errorListeners_;
  std::vector<std::pair<int32_t, NetworkMessageReceiverInterface*>> receivers_;
  // A publish key is an untyped pointer. Only a key found here may be called as a server.
  std::set<NetworkServerInterface*> registeredServers_;
  std::deque<Event> events_;
  PendingSignal pending_;
  int32_t nextId_ = 1;
  bool listening_ = false;
  // Set while idle() runs, so that a nested call from a callback does nothing.
  bool inIdle_ = false;
  std::string localName_;
};

}  // namespace Deziv
