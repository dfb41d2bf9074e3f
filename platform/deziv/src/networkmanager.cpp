/*
 * Queues everything that listeners, receivers and servers are to hear and hands it out in idle, so
 * publish, send and the rest return before a target is called. Calls that change state take
 * mutex_, alter the lists and queue events; idle takes the queue and deliver looks each target up
 * again, then unlocks before calling it. Servers and receivers draw identifiers from the same
 * counter, so a record's receiver names one target at most. A server gets records only while it is
 * both published and registered under the same pointer.
 */
#include "networkmanager.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "report.h"

namespace Deziv {

namespace {

template <class T>
void removeFrom(std::vector<T>& items, const T& item) {
  items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

template <class T>
bool contains(const std::vector<T>& items, const T& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

void copyText(char (&to)[64], const std::string& from) {
  // One byte is kept for the terminator: a 70-byte text is cut to 63.
  size_t length = std::min(from.size(), sizeof(to) - 1);
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

}  // namespace

NetworkManager& NetworkManager::instance() {
  // Never destroyed: plug-ins may still withdraw while static destructors run.
  static auto* manager = new NetworkManager;
  return *manager;
}

int32_t NetworkManager::handleRecord(NetworkConnection* /*connection*/, const NetworkRecordHeader* record) {
  if (record == nullptr) {
    return kInvalidArgument;
  }
  return kNotHandled;
}

// Just notes the state for isListening; publish, send and idle do not look at it.
int32_t NetworkManager::startListening(int32_t /*flags*/) {
  std::lock_guard lock(mutex_);
  listening_ = true;
  return kOk;
}

void NetworkManager::stopListening() {
  std::lock_guard lock(mutex_);
  listening_ = false;
}

bool NetworkManager::isListening() const {
  std::lock_guard lock(mutex_);
  return listening_;
}

int32_t NetworkManager::start(int32_t, int32_t, int32_t) { return kOk; }

void NetworkManager::setLocalName(const char* name) {
  std::lock_guard lock(mutex_);
  localName_ = name != nullptr ? name : "";
}

void NetworkManager::configure(int32_t) {}

// The caller holds mutex_. The signal is raised only when the queue stops being empty, because
// idle clears it once for the whole batch.
void NetworkManager::queue(Event event) {
  if (events_.empty()) {
    pending_.raise();
  }
  events_.push_back(std::move(event));
}

// The caller holds mutex_. Each listener registered now gets its own event, so one added later is
// not told of this change. The snapshot is null for the kinds whose delivery passes on just the
// identifier.
void NetworkManager::queueToListeners(Event::Kind kind, int32_t serverId,
                                      const std::shared_ptr<ServerSnapshot>& snapshot) {
  for (NetworkListenerInterface* listener : listeners_) {
    Event event(kind);
    event.target = listener;
    event.serverId = serverId;
    event.snapshot = snapshot;
    queue(std::move(event));
  }
}

int32_t NetworkManager::addListener(NetworkListenerInterface* listener) {
  std::lock_guard lock(mutex_);
  if (listener == nullptr) {
    return kInvalidArgument;
  }
  // Adding a listener twice succeeds but does not announce the servers to it again.
  if (contains(listeners_, listener)) {
    return kOk;
  }
  listeners_.push_back(listener);
  // A new listener learns of the servers that are already there.
  for (const ServerEntry& server : servers_) {
    Event event(Event::Kind::Available);
    event.target = listener;
    event.serverId = server.id;
    event.snapshot = server.snapshot;
    queue(std::move(event));
  }
  return kOk;
}

int32_t NetworkManager::removeListener(NetworkListenerInterface* listener) {
  std::lock_guard lock(mutex_);
  if (!contains(listeners_, listener)) {
    return kInvalidArgument;
  }
  // Events already queued for the listener stay in the queue; deliver drops them when it no longer
  // finds it here.
  removeFrom(listeners_, listener);
  return kOk;
}

// The result points into servers_, so it holds only under the lock and until a server is added or
// erased.
ServerEntry* NetworkManager::findByKey(const void* key) {
  for (ServerEntry& server : servers_) {
    if (server.key == key) {
      return &server;
    }
  }
  return nullptr;
}

ServerEntry* NetworkManager::findById(int32_t id) {
  for (ServerEntry& server : servers_) {
    if (server.id == id) {
      return &server;
    }
  }
  return nullptr;
}

int32_t NetworkManager::publish(uint32_t* serverId, const void* key, const LocalServerRecord* record, int32_t mode,
                                void* context) {
  std::lock_guard lock(mutex_);
  // A record that claims fewer than 48 bytes is refused before its other fields are read; a longer
  // one passes.
  if (serverId == nullptr || key == nullptr || record == nullptr ||
      record->size < int32_t(sizeof(LocalServerRecord))) {
    return kInvalidArgument;
  }
  if (findByKey(key) != nullptr) {
    return kAlreadyPublished;
  }
  ServerEntry entry;
  entry.id = nextId_++;
  entry.key = key;
  entry.mode = mode;
  entry.context = context;
  // Queued events share this snapshot, so its texts outlive a withdrawal that comes before
  // delivery.
  entry.snapshot = std::make_shared<ServerSnapshot>(*record);
  servers_.push_back(entry);
  *serverId = uint32_t(entry.id);
  queueToListeners(Event::Kind::Available, entry.id, entry.snapshot);
  reportLine("Server %d published: %s", entry.id, entry.snapshot->record().name);
  return kOk;
}

void NetworkManager::withdrawEntry(std::vector<ServerEntry>::iterator entry) {
  // Copied first, because erasing invalidates the iterator.
  int32_t id = entry->id;
  servers_.erase(entry);
  // Records not yet delivered to the server are dropped with it.
  events_.erase(std::remove_if(events_.begin(), events_.end(),
                               [id](const Event& event) {
                                 // Only records still in events_ are caught here; those idle has
                                 // already taken are dropped by deliver, which no longer finds the
                                 // server.
                                 return event.kind == Event::Kind::Record && event.record->header().receiver == id;
                               }),
                events_.end());
  // An earlier Available event is left in the queue, so the calls stay paired: a server 5
  // published and withdrawn before the next idle is still reported available, then unavailable.
  queueToListeners(Event::Kind::Unavailable, id, nullptr);
  reportLine("Server %d withdrawn", id);
}

int32_t NetworkManager::withdraw(const void* key) {
  std::lock_guard lock(mutex_);
  auto entry = std::find_if(servers_.begin(), servers_.end(), [key](const ServerEntry& s) { return s.key == key; });
  if (key == nullptr || entry == servers_.end()) {
    return kUnknownKey;
  }
  withdrawEntry(entry);
  return kOk;
}

int32_t NetworkManager::updateFlags(const void* key, void* context, const uint32_t* flags) {
  std::lock_guard lock(mutex_);
  ServerEntry* server = key != nullptr ? findByKey(key) : nullptr;
  if (server == nullptr) {
    return kUnknownKey;
  }
  if (flags == nullptr) {
    return kInvalidArgument;
  }
  // The context is replaced even when the flags are the same and no listener is told.
  server->context = context;
  if (server->snapshot->record().flags == int32_t(*flags)) {
    return kOk;
  }
  // Snapshots already queued for listeners keep the flags they were made with.
  auto changed = std::make_shared<ServerSnapshot>(server->snapshot->record());
  changed->setFlags(int32_t(*flags));
  server->snapshot = changed;
  // Listeners get just the identifier; getServerInfo then gives them the new flags.
  queueToListeners(Event::Kind::Changed, server->id, nullptr);
  return kOk;
}

int32_t NetworkManager::addReceiver(int32_t* receiverId, NetworkMessageReceiverInterface* receiver) {
  std::lock_guard lock(mutex_);
  if (receiverId == nullptr || receiver == nullptr) {
    return kInvalidArgument;
  }
  *receiverId = nextId_++;
  receivers_.emplace_back(*receiverId, receiver);
  return kOk;
}

int32_t NetworkManager::removeReceiver(int32_t receiverId) {
  std::lock_guard lock(mutex_);
  auto entry = std::find_if(receivers_.begin(), receivers_.end(),
                            [receiverId](const auto& r) { return r.first == receiverId; });
  if (entry == receivers_.end()) {
    return kUnknownIdentifier;
  }
  receivers_.erase(entry);
  return kOk;
}

int32_t NetworkManager::send(const NetworkRecordHeader* record, int32_t /*flags*/) {
  // Copied before the lock is taken, which keeps the lock short and frees the sender to reuse its
  // memory after the call.
  auto copy = std::make_shared<RecordCopy>();
  if (!copy->assign(record)) {
    return kInvalidArgument;
  }
  std::lock_guard lock(mutex_);
  int32_t to = record->receiver;
  // This tells the sender at once of a wrong identifier. A target may still go away before
  // delivery; the record is then lost although send returned kOk.
  bool known = findById(to) != nullptr ||
               std::any_of(receivers_.begin(), receivers_.end(), [to](const auto& r) { return r.first == to; });
  if (!known) {
    reportLine("Record 0x%X to unknown identifier %d dropped", record->code, to);
    return kUnknownIdentifier;
  }
  Event event(Event::Kind::Record);
  event.record = std::move(copy);
  queue(std::move(event));
  return kOk;
}

void NetworkManager::idle() {
  std::deque<Event> due;
  {
    std::lock_guard lock(mutex_);
    if (inIdle_) {
      return;  // a callback that runs the idle work again would reorder deliveries
    }
    inIdle_ = true;
    // What callbacks queue lands in the emptied events_ and waits for the next call. If three due
    // records each cause a reply, this call delivers three and leaves three, so endless exchanges
    // cannot trap the loop.
    due.swap(events_);
    // Cleared under the same lock as the swap; otherwise an event queued in between would lose its
    // signal.
    pending_.clear();
  }
  for (Event& event : due) {
    deliver(event);
  }
  std::lock_guard lock(mutex_);
  inIdle_ = false;
  // Leftover work must keep the signal up, or a main loop sleeping on it would not come back.
  if (!events_.empty()) {
    pending_.raise();
  }
}

void NetworkManager::deliver(Event& event) {
  // Targets are looked up again at delivery: one removed meanwhile gets nothing.
  std::unique_lock lock(mutex_);
  switch (event.kind) {
    case Event::Kind::Available:
    case Event::Kind::Unavailable:
    case Event::Kind::Changed: {
      auto* listener = static_cast<NetworkListenerInterface*>(event.target);
      // Only the pointer's value is compared, so a listener destroyed after its removal is not
      // touched.
      if (!contains(listeners_, listener)) {
        return;
      }
      // Callbacks run unlocked, so they may publish, send or remove listeners, all of which take
      // mutex_.
      lock.unlock();
      if (event.kind == Event::Kind::Available) {
        listener->serverAvailable(event.serverId, &event.snapshot->record());
      } else if (event.kind == Event::Kind::Unavailable) {
        listener->serverUnavailable(event.serverId);
      } else {
        listener->serverChanged(event.serverId);
      }
      return;
    }
    case Event::Kind::Error: {
      auto* listener = static_cast<NetworkErrorListenerInterface*>(event.target);
      if (!contains(errorListeners_, listener)) {
        return;
      }
      lock.unlock();
      NetworkErrorRecord record;
      record.code = event.errorCode;
      // The text belongs to the event, so a listener that needs it after the call must copy it.
      record.text = event.errorText.c_str();
      listener->errorReported(&record);
      return;
    }
    case Event::Kind::Record: {
      const NetworkRecordHeader& header = event.record->header();
      for (const auto& [id, receiver] : receivers_) {
        if (id == header.receiver) {
          // The loop variable refers into receivers_, which may change once the lock is gone, so
          // the pointer is copied first.
          NetworkMessageReceiverInterface* target = receiver;
          lock.unlock();
          target->receive(event.record->record());
          return;
        }
      }
      ServerEntry* server = findById(header.receiver);
      if (server == nullptr) {
        return;
      }
      // The key is untyped, so the cast is right only if the server published itself under the
      // very interface pointer it registered. The lookup below compares that pointer before it is
      // used.
      auto* target = static_cast<NetworkServerInterface*>(const_cast<void*>(server->key));
      // Only a server that registered itself is ever called through its key.
      if (registeredServers_.count(target) == 0) {
        reportLine("Record 0x%X for server %d dropped: it serves no records", header.code, header.receiver);
        return;
      }
      lock.unlock();
      // The sender becomes the client: a record from 7 to 3 reaches server 3 with clientId 7. The
      // connection lives on this stack, so a server must not keep its address.
      NetworkConnection connection;
      connection.clientId = header.sender;
      connection.serverId = header.receiver;
      target->receive(&connection, event.record->record());
      return;
    }
  }
}

int32_t NetworkManager::getServerInfo(ServerInfoRecord* record, int32_t serverId) {
  std::lock_guard lock(mutex_);
  if (record == nullptr) {
    return kInvalidArgument;
  }
  ServerEntry* server = findById(serverId);
  if (server == nullptr) {
    return kUnknownIdentifier;
  }
  std::string hostName = localName_;
  if (hostName.empty()) {
    char name[64] = {};
    // The last byte is held back and already zero, so a name that fills the buffer still ends. On
    // failure the host name stays empty.
    if (gethostname(name, sizeof(name) - 1) == 0) {
      hostName = name;
    }
  }
  record->serverContext = ServerInfoRecord::kThisProcess;
  copyText(record->hostAddress, "127.0.0.1");
  copyText(record->hostName, hostName);
  record->port = 0;
  record->flags = server->snapshot->record().flags;
  return kOk;
}

void NetworkManager::rescan(int32_t /*mode*/) {
  std::lock_guard lock(mutex_);
  for (const ServerEntry& server : servers_) {
    // Sent as Changed, not Available, since listeners already know these servers. Two servers and
    // three listeners make six events.
    queueToListeners(Event::Kind::Changed, server.id, nullptr);
  }
}

int32_t NetworkManager::addErrorListener(NetworkErrorListenerInterface* listener) {
  std::lock_guard lock(mutex_);
  if (listener == nullptr) {
    return kInvalidArgument;
  }
  if (!contains(errorListeners_, listener)) {
    errorListeners_.push_back(listener);
  }
  return kOk;
}

int32_t NetworkManager::removeErrorListener(NetworkErrorListenerInterface* listener) {
  std::lock_guard lock(mutex_);
  if (!contains(errorListeners_, listener)) {
    return kInvalidArgument;
  }
  removeFrom(errorListeners_, listener);
  return kOk;
}

void NetworkManager::simulateErrors() {
  std::lock_guard lock(mutex_);
  for (NetworkErrorListenerInterface* listener : errorListeners_) {
    Event event(Event::Kind::Error);
    event.target = listener;
    event.errorCode = kErrorSimulated;
    event.errorText = "Simulated network error";
    queue(std::move(event));
  }
}

int32_t NetworkManager::isNetworkClient(int32_t /*clientId*/) {
  return 0;  // every client of an in-process manager is local
}

void NetworkManager::registerServer(NetworkServerInterface* server) {
  std::lock_guard lock(mutex_);
  if (server != nullptr) {
    // Registering again adds nothing that a single unregisterServer would not undo.
    registeredServers_.insert(server);
  }
}

void NetworkManager::unregisterServer(NetworkServerInterface* server) {
  std::lock_guard lock(mutex_);
  // Registration and publication end under one lock, so no delivery can find the server half
  // removed. One that was not published merely loses its registration.
  registeredServers_.erase(server);
  auto entry = std::find_if(servers_.begin(), servers_.end(),
                            [server](const ServerEntry& s) { return s.key == server; });
  if (entry != servers_.end()) {
    withdrawEntry(entry);
  }
}

}  // namespace Deziv
