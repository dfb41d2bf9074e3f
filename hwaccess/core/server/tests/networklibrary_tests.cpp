/*
 * Runs one subscription between a device server and a plain receiver through the network library's
 * real manager. Both ends are registered first, because each record is addressed by the
 * identifiers handed out there. Records then move in steps driven by idle(), and the receiver
 * keeps copies that the test checks at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/data/coreattributes.h"
#include "core/data/coremessagebody.h"
#include "core/server/corvelmessagedeviceserver.h"
#include "deziv/networkmanager.h"
#include "serverfixture.h"

namespace servertest {
namespace {

class Receiver final : public Deziv::NetworkMessageReceiverInterface {
 public:
  // Copies the record so that the test can look at it after the call has returned. Only body codes
  // carry a separate data pointer, so the cast to MessageBody must stay behind the check.
  int32_t receive(const Deziv::NetworkRecordHeader* record) override {
    SentRecord copy;
    copy.header = *record;
    if (Deziv::MessageBody::isBodyCode(record->code)) {
      const auto* body = reinterpret_cast<const Deziv::MessageBody*>(record);
      const auto* bytes = static_cast<const uint8_t*>(body->data);
      copy.data.assign(bytes, bytes + body->dataSize);
    }
    received.push_back(copy);
    return 0;
  }
  std::vector<SentRecord> received;
};

// The server published under its key and a client end of the same process
// meet through the network library's own manager.
TEST(DeviceServerOnTheNetworkLibrary, AClientSubscribesThroughTheLibrary) {
  Deziv::NetworkManagerInterface& network = *ZUGetNetworkManager();
  FakeDevice device;
  auto* server = new CorvelMessageDeviceServer(device);
  buildTestTree(*server);
  Deziv::LocalServerRecord published;
  published.name = "Amp One";
  uint32_t serverId = 0;
  ASSERT_EQ(network.publish(&serverId, server->networkKey(), &published, 0, nullptr), Deziv::kOk);
  // The server has to know its identifier before it answers, as it is the sender the client
  // expects below.
  server->setServerIdentifier(int32_t(serverId));
  Receiver client;
  int32_t clientId = 0;
  ASSERT_EQ(network.addReceiver(&clientId, &client), Deziv::kOk);

  CoreMessageAttributes subscribe;
  subscribe.setString("id", "Subscribe");
  subscribe.sender = clientId;
  subscribe.receiver = int32_t(serverId);
  CoreEncodedMessageBody body;
  ASSERT_TRUE(encodeMessageBodyAs(body, subscribe, kCoreBodyJson));
  Deziv::MessageBody record;
  record.header = {body.body.code, body.body.size, clientId, int32_t(serverId)};
  record.data = body.body.data;
  record.dataSize = body.body.dataSize;
  ASSERT_EQ(network.send(&record.header, 0), Deziv::kOk);
  network.idle();  // the server gets the subscription
  network.idle();  // the client gets the answers
  ASSERT_EQ(client.received.size(), 2u);
  // The request was plain JSON, yet the content comes back compressed: the server's format counts,
  // not the client's.
  EXPECT_EQ(client.received[0].header.code, kCoreBodyCompressedJson);
  EXPECT_EQ(client.received[0].id(), "Synchronize");
  EXPECT_EQ(client.received[1].id(), "SubscriptionReply");
  EXPECT_EQ(client.received[1].header.sender, int32_t(serverId));
  EXPECT_EQ(server->clientCount(), 1);

  // The receiver lives on the stack, so it is taken out of the manager before the test ends.
  network.removeReceiver(clientId);
  server->destroy();  // unregisters, which also withdraws it
  EXPECT_EQ(network.withdraw(static_cast<Deziv::NetworkServerInterface*>(server)), Deziv::kUnknownKey);
}

}  // namespace
}  // namespace servertest
