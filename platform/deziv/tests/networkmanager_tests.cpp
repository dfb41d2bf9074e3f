// The in-process network manager: what publishers, listeners, receivers and
// servers see of each other, always delivered inside idle().
#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "deziv/networkmanager.h"
#include "networkmanager.h"

namespace {

using namespace Deziv;

// One listener callback, flattened for comparison. The texts are copied because the record's
// pointers belong to the manager's snapshot. The unavailable and changed callbacks carry only an
// identifier, so their other fields stay blank.
struct Heard {
  std::string what;
  int32_t serverId;
  std::string name;
  std::string category;
  int32_t flags;
  // Compares all the fields, so one EXPECT_EQ on a Heard checks the whole callback.
  bool operator==(const Heard&) const = default;
};

// Logs the callbacks in the order they arrive, which lets the tests check the sequence as well as
// the content.
class RecordingListener final : public NetworkListenerInterface {
 public:
  void serverAvailable(int32_t serverId, const LocalServerRecord* record) override {
    // Logged before the hook runs, so that onAvailable already finds the current announcement in
    // heard.
    heard.push_back({"available", serverId, record->name, record->category, record->flags});
    if (onAvailable) {
      onAvailable();
    }
  }
  void serverUnavailable(int32_t serverId) override { heard.push_back({"unavailable", serverId, "", "", 0}); }
  void serverChanged(int32_t serverId) override { heard.push_back({"changed", serverId, "", "", 0}); }

  std::vector<Heard> heard;
  // Optional hook for calling back into the manager in the middle of a delivery.
  std::function<void()> onAvailable;
};

class RecordingReceiver final : public NetworkMessageReceiverInterface {
 public:
  int32_t receive(const NetworkRecordHeader* record) override {
    std::string data;
    // Only body codes are followed by dataSize and data. Other records may be a bare 16-byte
    // header, and reading them as a body would run past the end.
    if (MessageBody::isBodyCode(record->code)) {
      auto* body = reinterpret_cast<const MessageBody*>(record);
      data.assign(static_cast<const char*>(body->data), size_t(body->dataSize));
    }
    received.push_back({record->code, record->sender, data});
    return 0;
  }
  struct Received {
    uint32_t code;
    int32_t sender;
    std::string data;
  };
  std::vector<Received> received;
};

// Logs only receive(); the other overrides exist to satisfy the interface and answer 0.
class RecordingServer final : public NetworkServerInterface {
 public:
  int32_t receive(NetworkConnection* connection, const NetworkRecordHeader* record) override {
    // The connection carries the routing: clientId is the record's sender and serverId its
    // receiver.
    calls.push_back({record->code, connection->clientId, connection->serverId});
    return 0;
  }
  void destroy() override {}
  int64_t clockMilliseconds() override { return 0; }
  int32_t handleMI(NetworkConnection*, const NetworkRecordHeader*) override { return 0; }
  int32_t handleTC(NetworkConnection*, const NetworkRecordHeader*) override { return 0; }
  int32_t handleFileRequest(NetworkConnection*, const NetworkRecordHeader*) override { return 0; }
  int32_t handleBO(NetworkConnection*, const NetworkRecordHeader*) override { return 0; }
  int32_t handleMessage(NetworkConnection*, const MessageBody*) override { return 0; }
  int32_t handleParameter(NetworkConnection*, const NetworkRecordHeader*) override { return 0; }
  void synchronizeAll() override {}
  void subscriptionLost(NetworkClientRecord*) override {}
  void clientsChanged() override {}
  void afterRecord(NetworkConnection*, const NetworkRecordHeader*) override {}

  struct Call {
    uint32_t code;
    int32_t clientId;
    int32_t serverId;
  };
  std::vector<Call> calls;
};

// Publishes from texts that are gone before the listener hears of them.
int32_t publishDevice(NetworkManager& manager, const void* key, const char* name, int32_t flags, uint32_t* id) {
  std::string nameText = name, category = "AUD", classId = "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}",
              deviceId = std::string("dev-") + name;
  LocalServerRecord record;
  record.name = nameText.c_str();
  record.category = category.c_str();
  record.classId = classId.c_str();
  record.deviceId = deviceId.c_str();
  record.flags = flags;
  int32_t result = manager.publish(id, key, &record, 1, nullptr);
  // Overwrites the name before it is freed, so a manager that had kept the pointer would show a
  // wrong name instead of passing by luck.
  std::memset(nameText.data(), 'x', nameText.size());
  return result;
}

// A timeout of zero asks for the state at this moment and never waits. poll() returns the number
// of ready descriptors, so 1 means readable.
bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, 0) == 1;
}

// Follows two servers through publish, flag change and withdrawal, checking before and after each
// idle() that callbacks and the descriptor change only there.
TEST(NetworkManager, PublishWithdrawAndFlagChangesReachListenersOnlyInIdle) {
  NetworkManager manager;
  RecordingListener listener;
  manager.addListener(&listener);
  // Only the addresses serve as keys; the values are never used.
  int keyA = 0, keyB = 0;
  uint32_t idA = 0, idB = 0;

  ASSERT_EQ(publishDevice(manager, &keyA, "Pellor I/O/260", 0x10, &idA), kOk);
  ASSERT_EQ(publishDevice(manager, &keyB, "Brisavel II", 0, &idB), kOk);
  EXPECT_NE(idA, idB);
  EXPECT_TRUE(listener.heard.empty()) << "nothing is delivered outside idle()";
  EXPECT_TRUE(readable(manager.pendingDescriptor()));

  manager.idle();
  EXPECT_FALSE(readable(manager.pendingDescriptor()));
  ASSERT_EQ(listener.heard.size(), 2u);
  EXPECT_EQ(listener.heard[0], (Heard{"available", int32_t(idA), "Pellor I/O/260", "AUD", 0x10}));
  EXPECT_EQ(listener.heard[1].name, "Brisavel II");

  uint32_t sameFlags = 0x10, newFlags = 0x4010;
  // Equal to the published flags, so the call succeeds but queues nothing. The next two calls
  // queue one event each, which takes heard from 2 to 4.
  EXPECT_EQ(manager.updateFlags(&keyA, nullptr, &sameFlags), kOk);
  EXPECT_EQ(manager.updateFlags(&keyA, nullptr, &newFlags), kOk);
  EXPECT_EQ(manager.withdraw(&keyB), kOk);
  manager.idle();
  ASSERT_EQ(listener.heard.size(), 4u);
  EXPECT_EQ(listener.heard[2], (Heard{"changed", int32_t(idA), "", "", 0})) << "unchanged flags tell nobody";
  EXPECT_EQ(listener.heard[3], (Heard{"unavailable", int32_t(idB), "", "", 0}));

  ServerInfoRecord info;
  // The changed callback brings only an identifier, so this is how a listener learns the new
  // flags. A withdrawn identifier is unknown at once.
  EXPECT_EQ(manager.getServerInfo(&info, int32_t(idA)), kOk);
  EXPECT_EQ(info.flags, 0x4010);
  EXPECT_EQ(info.serverContext, ServerInfoRecord::kThisProcess);
  EXPECT_EQ(manager.getServerInfo(&info, int32_t(idB)), kUnknownIdentifier);
}

// Refused calls must leave no trace: no identifier written and no event queued.
TEST(NetworkManager, RefusesBadPublishesAndUnknownKeys) {
  NetworkManager manager;
  RecordingListener listener;
  manager.addListener(&listener);
  int key = 0;
  // A recognisable starting value, so the check below can tell that the refused calls did not
  // write to it.
  uint32_t id = 77;
  LocalServerRecord shortRecord;
  // The pointer is valid here; the declared size alone causes the refusal.
  shortRecord.size = 40;

  // Has its default size, so that the null key is the only thing wrong with the first publish.
  LocalServerRecord emptyRecord;
  EXPECT_EQ(manager.publish(&id, nullptr, &emptyRecord, 1, nullptr), kInvalidArgument);
  EXPECT_EQ(manager.publish(&id, &key, nullptr, 1, nullptr), kInvalidArgument);
  EXPECT_EQ(manager.publish(&id, &key, &shortRecord, 1, nullptr), kInvalidArgument);
  EXPECT_EQ(id, 77u) << "a refused publish hands out no identifier";
  ASSERT_EQ(publishDevice(manager, &key, "Halbrin LTX", 0, &id), kOk);
  uint32_t secondId = 0;
  // The key identifies a server, so a second publish under it is refused until the first is
  // withdrawn.
  EXPECT_EQ(publishDevice(manager, &key, "Halbrin LTX", 0, &secondId), kAlreadyPublished);

  uint32_t flags = 1;
  // The address of flags was never published, which makes it a handy unknown key.
  EXPECT_EQ(manager.withdraw(&flags), kUnknownKey);
  EXPECT_EQ(manager.withdraw(nullptr), kUnknownKey);
  EXPECT_EQ(manager.updateFlags(&flags, nullptr, &flags), kUnknownKey);
  manager.idle();
  EXPECT_EQ(listener.heard.size(), 1u) << "only the one accepted publish is announced";

  // Withdrawn before the listener heard of it: it hears both, in order.
  EXPECT_EQ(manager.withdraw(&key), kOk);
  // Withdrawing frees the key immediately, without an idle() in between, and the new entry gets a
  // new identifier. The two events raise the count from 1 to 3.
  EXPECT_EQ(publishDevice(manager, &key, "Halbrin LTX", 0, &secondId), kOk);
  EXPECT_NE(secondId, id);
  manager.idle();
  ASSERT_EQ(listener.heard.size(), 3u);
  EXPECT_EQ(listener.heard[1].what, "unavailable");
  EXPECT_EQ(listener.heard[2].what, "available");
}

// Checks what a listener hears when it joins after a publish or leaves before the delivery.
TEST(NetworkManager, ListenersJoiningLateOrLeavingEarly) {
  NetworkManager manager;
  int key = 0;
  uint32_t id = 0;
  publishDevice(manager, &key, "Brisavel II", 0, &id);
  // Runs before any listener exists, so what late hears about this server must come from
  // addListener itself.
  manager.idle();

  RecordingListener late, leaving;
  manager.addListener(&late);
  // If this second call counted, late would hear each event twice, 4 instead of 2.
  manager.addListener(&late);  // once only
  manager.addListener(&leaving);
  // Queued while both listeners are registered, so the removal below has something to drop. The
  // entry is gone before late hears of it, yet its announcement still comes first.
  manager.withdraw(&key);
  manager.removeListener(&leaving);
  manager.idle();
  ASSERT_EQ(late.heard.size(), 2u) << "a new listener learns of the servers already there";
  EXPECT_EQ(late.heard[0].what, "available");
  EXPECT_EQ(late.heard[1].what, "unavailable");
  EXPECT_TRUE(leaving.heard.empty()) << "a removed listener gets nothing still queued";
  EXPECT_EQ(manager.removeListener(&leaving), kInvalidArgument);
}

// A callback may publish, but its event must wait for another idle() instead of being delivered
// inside the running one.
TEST(NetworkManager, CallbacksThatPublishAreServedAtTheNextIdle) {
  NetworkManager manager;
  RecordingListener listener;
  int first = 0, second = 0;
  uint32_t id = 0;
  listener.onAvailable = [&] {
    // Acts on the first announcement only: heard already holds the one being delivered, so its
    // size is 1 then and 2 for the second server.
    if (listener.heard.size() == 1) {
      publishDevice(manager, &second, "Halbrin Micro Plus", 0, &id);
      manager.idle();  // nested: does nothing
    }
  };
  manager.addListener(&listener);
  publishDevice(manager, &first, "Halbrin LTX", 0, &id);
  manager.idle();
  EXPECT_EQ(listener.heard.size(), 1u);
  // The descriptor must be readable again, or a loop that sleeps on it would not come back for the
  // server published during the callback.
  EXPECT_TRUE(readable(manager.pendingDescriptor()));
  manager.idle();
  ASSERT_EQ(listener.heard.size(), 2u);
  EXPECT_EQ(listener.heard[1].name, "Halbrin Micro Plus");
}

// Sends records both ways between one receiver and two servers that differ only in being
// registered, then takes the registered server away.
TEST(NetworkManager, RecordsReachReceiversAndOnlyRegisteredServers) {
  NetworkManager manager;
  RecordingReceiver client;
  int32_t clientId = 0;
  ASSERT_EQ(manager.addReceiver(&clientId, &client), kOk);

  RecordingServer registered, unregistered;
  manager.registerServer(&registered);
  uint32_t servedId = 0, plainId = 0;
  // The key is the server's own address; that is what ties the published identifier to the
  // registered object.
  publishDevice(manager, &registered, "Halbrin LTX", 0, &servedId);
  publishDevice(manager, &unregistered, "Brisavel II", 0, &plainId);

  // A body whose data the sender frees as soon as send returns.
  auto data = std::make_unique<std::string>("{\"id\":\"QuerySlave\"}");
  MessageBody body;
  body.header.sender = clientId;
  body.header.receiver = int32_t(servedId);
  body.data = data->data();
  body.dataSize = int32_t(data->size());
  EXPECT_EQ(manager.send(&body.header, 0), kOk);
  // The same body is sent again with a new address. The first send has its own copy, so changing
  // the header here does not affect it.
  body.header.receiver = int32_t(plainId);
  // Accepted because the identifier is published, even though no registered server stands behind
  // it and nobody will be called.
  EXPECT_EQ(manager.send(&body.header, 0), kOk);
  // Now the other direction: a server's identifier as sender and the receiver's as destination.
  body.header.sender = int32_t(servedId);
  body.header.receiver = clientId;
  EXPECT_EQ(manager.send(&body.header, 0), kOk);
  // Frees the data before idle(), so a correct text below proves that send copied it.
  data.reset();

  // The fields are code, size, sender and receiver. 16 bytes is a bare header, and no one holds
  // identifier 9999.
  NetworkRecordHeader keepAlive{recordCode("KA"), 16, clientId, 9999};
  EXPECT_EQ(manager.send(&keepAlive, 0), kUnknownIdentifier);
  // The receiver is valid here, but 8 bytes cannot hold the 16-byte header, so RecordCopy::assign
  // refuses it.
  NetworkRecordHeader tooShort{recordCode("KA"), 8, clientId, int32_t(servedId)};
  EXPECT_EQ(manager.send(&tooShort, 0), kInvalidArgument);
  MessageBody missingData;
  missingData.header.receiver = clientId;
  // Claims ten bytes without supplying a data pointer, which is refused at send and not at
  // delivery.
  missingData.dataSize = 10;
  EXPECT_EQ(manager.send(&missingData.header, 0), kInvalidArgument);

  EXPECT_TRUE(registered.calls.empty());
  manager.idle();
  // Of the three accepted sends, one reaches the registered server, one reaches nobody and one
  // reaches the client.
  ASSERT_EQ(registered.calls.size(), 1u);
  EXPECT_EQ(registered.calls[0].clientId, clientId);
  EXPECT_EQ(registered.calls[0].serverId, int32_t(servedId));
  EXPECT_TRUE(unregistered.calls.empty()) << "a key that no server registered is never called";
  ASSERT_EQ(client.received.size(), 1u);
  EXPECT_EQ(client.received[0].data, "{\"id\":\"QuerySlave\"}");
  EXPECT_EQ(client.received[0].sender, int32_t(servedId));

  // A server that goes away is withdrawn, and what was sent to it is dropped.
  RecordingListener listener;
  manager.addListener(&listener);
  // Delivers the announcements of both servers first, so that the last entry checked below can
  // only come from the unregistration.
  manager.idle();
  NetworkRecordHeader toServer{recordCode("KA"), 16, clientId, int32_t(servedId)};
  // Still queued when the server is unregistered; the call count must therefore stay at 1.
  manager.send(&toServer, 0);
  manager.unregisterServer(&registered);
  manager.idle();
  EXPECT_EQ(registered.calls.size(), 1u);
  EXPECT_EQ(listener.heard.back(), (Heard{"unavailable", int32_t(servedId), "", "", 0}));

  EXPECT_EQ(manager.removeReceiver(clientId), kOk);
  // The first removal already retired the identifier, so the second finds nothing.
  EXPECT_EQ(manager.removeReceiver(clientId), kUnknownIdentifier);
}

// Publishes and sends from a worker thread, then checks that the callbacks run on the thread that
// calls idle().
TEST(NetworkManager, WorkFromOtherThreadsIsDeliveredOnTheIdleThread) {
  NetworkManager manager;
  RecordingReceiver client;
  int32_t clientId = 0;
  manager.addReceiver(&clientId, &client);
  std::thread::id deliveredOn;
  struct ThreadListener final : NetworkListenerInterface {
    std::thread::id* on;
    void serverAvailable(int32_t, const LocalServerRecord*) override { *on = std::this_thread::get_id(); }
    void serverUnavailable(int32_t) override {}
    void serverChanged(int32_t) override {}
  } listener;
  listener.on = &deliveredOn;
  manager.addListener(&listener);
  int key = 0;
  std::thread worker([&] {
    uint32_t id = 0;
    publishDevice(manager, &key, "Pellor I/O", 0, &id);
    for (int i = 0; i < 100; ++i) {
      // Uses the identifier just published as the sender, addressed to the receiver registered on
      // the main thread.
      NetworkRecordHeader record{recordCode("KA"), 16, int32_t(id), clientId};
      manager.send(&record, 0);
    }
  });
  // Joining first makes the result exact: the publish and all 100 sends are queued before the
  // single idle() that delivers them.
  worker.join();
  manager.idle();
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
  EXPECT_EQ(client.received.size(), 100u);
}

// Simulated errors take the same path as other events: queued by the call, delivered by idle(),
// and no longer sent to a removed listener.
TEST(NetworkManager, ErrorListenersHearSimulatedErrors) {
  NetworkManager manager;
  struct ErrorListener final : NetworkErrorListenerInterface {
    std::vector<std::pair<int32_t, std::string>> errors;
    // Keeps a copy of the text, so the checks do not depend on how long the record lives.
    void errorReported(const NetworkErrorRecord* record) override { errors.emplace_back(record->code, record->text); }
  } listener;
  manager.addErrorListener(&listener);
  manager.simulateErrors();
  manager.idle();
  ASSERT_EQ(listener.errors.size(), 1u);
  EXPECT_EQ(listener.errors[0].first, kErrorSimulated);
  manager.removeErrorListener(&listener);
  // With the listener gone, this adds nothing and the count stays at 1.
  manager.simulateErrors();
  manager.idle();
  EXPECT_EQ(listener.errors.size(), 1u);
}

// Global because the report function is a plain function pointer, which cannot carry captured
// state.
std::vector<std::string> reported;
// Must copy the line: reportLineV passes a buffer on its own stack.
void collectReport(const char* line) { reported.emplace_back(line); }

// Checks the exported functions, whose state is shared by the whole process, so the test has to
// put back what it installs.
TEST(NetworkLibrary, ReportFunctionAndProcessWideManagers) {
  // The list outlives the test, so a repeated run in the same process would otherwise start with
  // old lines.
  reported.clear();
  ZUReportMessage(0, "Client %d attached to server %d", 3, 1);
  EXPECT_TRUE(reported.empty()) << "without a report function lines are dropped";
  ZUSetReportFunction(&collectReport);
  ZUReportMessage(0, "Client %d attached to server %d", 3, 1);
  // Uninstalls the collector so that later tests do not write to it. The next message is dropped,
  // leaving exactly one line.
  ZUSetReportFunction(nullptr);
  ZUReportMessage(0, "dropped");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Client 3 attached to server 1");

  // Two calls must give the same manager, since publishers and listeners can meet only in a shared
  // one.
  EXPECT_EQ(ZUGetNetworkManager(), ZUGetNetworkManager());
  EXPECT_NE(ZUGetFileTransferManager(), nullptr);
}

}  // namespace
