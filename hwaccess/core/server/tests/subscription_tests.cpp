/*
 * Follows clients through their time at the server: subscribing, being refused, sending values,
 * addressing single components, receiving replaced parts of the tree and leaving. Most messages
 * are encoded by the fixture and enter through the server's receive, and what the server sends
 * piles up in the fake network until take() collects it. Tests therefore call take() to drop
 * earlier traffic before they count bodies. The client table decides who is answered, and its
 * first and last entry start and stop the device's connection.
 */
#include <gtest/gtest.h>

#include "serverfixture.h"

namespace servertest {
namespace {

using SubscriptionTest = ServerFixture;

TEST_F(SubscriptionTest, SubscribeSendsTheSynchronisationThenTheReplyToThatClient) {
  CoreMessageAttributes message;
  message.setString("id", "Subscribe");
  // Longer than the record's name can hold; 63 of the 80 characters are kept, as checked below.
  message.setString("clientName", std::string(80, 'n'));
  message.append("clientName")->setInteger(5);  // a second member of the name: the first counts
  message.setString("clientType", "Editor");
  // Any value other than zero must count as true; cutting 0.5 to an integer first would give
  // false.
  message.setFloat("clientWANConnection", 0.5);
  // The fraction is dropped, not rounded, so the record holds 3.
  message.setFloat("clientEncoding", 3.9);
  message.setInteger("clientDescription", 12);  // not a string: empty
  // Makes the fake network report client 7 as a remote one, which the record must show as
  // networkClient.
  network.remoteClient = 7;
  sendMessage(7, message);

  auto sent = network.take();
  ASSERT_EQ(sent.size(), 2u);
  // The tree travels in the server's own body code, the short reply in plain JSON.
  EXPECT_EQ(sent[0].header.code, kCoreBodyCompressedJson);
  EXPECT_EQ(sent[0].id(), "Synchronize");
  EXPECT_EQ(sent[1].header.code, kCoreBodyJson);
  CoreMessageAttributes reply;
  sent[1].decode(reply);
  ASSERT_EQ(reply.count(), 1);
  EXPECT_EQ(reply.getString("id"), "SubscriptionReply");
  for (const SentRecord& record : sent) {
    EXPECT_EQ(record.header.sender, kServerId);
    EXPECT_EQ(record.header.receiver, 7);
  }

  ASSERT_EQ(server.clientCount(), 1);
  const DeviceServerClient& client = *server.clientAt(0);
  EXPECT_EQ(client.clientId, 7u);
  EXPECT_EQ(client.name.size(), 63u);
  EXPECT_EQ(client.type.view(), "Editor");
  EXPECT_TRUE(client.description.empty());
  EXPECT_TRUE(client.wanConnection);
  EXPECT_EQ(client.encoding, 3);
  EXPECT_TRUE(client.networkClient);
  EXPECT_EQ(client.lastActivity, now());
  EXPECT_TRUE(logged("Client 7 attached to server 42"));
  EXPECT_TRUE(device.active);  // the first client starts the connection
}

TEST_F(SubscriptionTest, AnEmptyTreeSynchronisesAsItsIdAlone) {
  CorvelMessageDeviceServer empty{device, &network, &files};
  empty.setServerIdentifier(9);
  CoreMessageAttributes message;
  message.setString("id", "Subscribe");
  message.sender = 7;
  // Handed over directly, because the fixture's sendMessage reaches only its own server. That is
  // also why the sender is set by hand.
  empty.handleMessage(message);
  auto sent = network.take();
  // Even without values or children the client gets both bodies, so it need not treat an empty
  // tree as a failure.
  ASSERT_EQ(sent.size(), 2u);
  CoreMessageAttributes document;
  sent[0].decode(document);
  ASSERT_EQ(document.count(), 1);
  EXPECT_EQ(document.getString("id"), "Synchronize");
  EXPECT_EQ(sent[0].header.sender, 9);
}

TEST_F(SubscriptionTest, ASecondSubscribeRefillsTheRecordAndSendsBothBodiesAgain) {
  subscribe(7);
  network.take();
  CoreMessageAttributes again;
  // The first subscription gave no name, so finding "Second" in the same entry shows that the
  // record was filled anew.
  again.setString("id", "Subscribe");
  again.setString("clientName", "Second");
  sendMessage(7, again);
  EXPECT_EQ(server.clientCount(), 1);
  EXPECT_EQ(server.clientAt(0)->name.view(), "Second");
  auto sent = network.take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].id(), "Synchronize");
  EXPECT_EQ(sent[1].id(), "SubscriptionReply");
}

TEST_F(SubscriptionTest, ClientZeroIsIgnored) {
  // Zero never becomes a table entry, so there is also nobody to send the two bodies to.
  subscribe(0);
  EXPECT_EQ(server.clientCount(), 0);
  EXPECT_TRUE(network.take().empty());
}

TEST_F(SubscriptionTest, ClientOptionsDefaultToTheServersText) {
  server.setDefaultClientOptions("compact");
  subscribe(7);
  EXPECT_EQ(server.findClient(7)->options.view(), "compact");
  CoreMessageAttributes message;
  message.setString("id", "Subscribe");
  // The default fills in only for a missing member. An empty text is an answer of its own and
  // replaces "compact".
  message.setString("clientOptions", "");
  sendMessage(7, message);
  EXPECT_EQ(server.findClient(7)->options.view(), "");
}

TEST_F(SubscriptionTest, TheClientTableRefusesTheSixtyFifthClient) {
  // Fills the table with the ids from 1 up to the limit, so that 1000 is the first client without
  // a free entry.
  for (int32_t client = 1; client <= DeviceServerBase::kMaxClients; ++client) subscribe(client);
  network.take();
  subscribe(1000);
  EXPECT_EQ(server.clientCount(), DeviceServerBase::kMaxClients);
  EXPECT_EQ(server.findClient(1000), nullptr);
  EXPECT_TRUE(network.take().empty());  // no synchronisation, no reply
  EXPECT_TRUE(logged("Client 1000 refused by server 42"));
  // The limit applies to new ids only: 64 already has its entry and gets the usual two bodies.
  subscribe(64);  // a known client still subscribes again
  EXPECT_EQ(network.take().size(), 2u);
}

TEST_F(SubscriptionTest, UnsubscribeRemovesTheClientAndTheLastOneStopsTheConnection) {
  subscribe(7);
  subscribe(8);
  sendMessage(7, "Unsubscribe");
  ASSERT_EQ(server.clientCount(), 1);
  // The remaining client moves up to index 0, so an index is not a lasting name for a client; the
  // id is.
  EXPECT_EQ(server.clientAt(0)->clientId, 8u);
  EXPECT_TRUE(logged("Client 7 removed from server 42"));
  // Leaving also ends the client's file transfers, exactly once.
  ASSERT_EQ(files.ended.size(), 1u);
  EXPECT_EQ(files.ended[0], std::make_pair(7, 0));
  EXPECT_TRUE(device.active);
  sendMessage(99, "Unsubscribe");  // never subscribed
  EXPECT_EQ(server.clientCount(), 1);
  sendMessage(8, "Unsubscribe");
  EXPECT_EQ(server.clientCount(), 0);
  EXPECT_FALSE(device.active);
  // Two subscriptions made one start and two departures one stop, as only the first and the last
  // client count.
  EXPECT_EQ(device.starts, 1);
  EXPECT_EQ(device.stops, 1);
}

TEST_F(SubscriptionTest, TheConnectionIsLeftAloneWhileTheDeviceIsUnavailable) {
  device.available = false;
  subscribe(7);
  EXPECT_EQ(device.starts, 0);
  device.available = true;
  // Set by hand, since no start ran while the device was unavailable. This second half checks
  // another case: the device is available and active but offers no connection, so the last
  // client's departure has nothing to stop.
  device.active = true;
  device.hasConnection = false;
  sendMessage(7, "Unsubscribe");
  EXPECT_EQ(device.stops, 0);
}

TEST_F(SubscriptionTest, SynchronizeFromAClientSetsValuesDownTheTree) {
  subscribe(7);
  // Moves the clock after the subscription, so the lastActivity checked below can only come from
  // the Synchronize message.
  now() += 500;
  CoreMessageAttributes message;
  message.setString("id", "Synchronize");
  // The layout mirrors the document the server sends: each component holds its values by parameter
  // name and its children by component name.
  CoreAttributes* values = message.append("values")->makeObject();
  values->setFloat("gain", 7.5);  // on the server itself: no such parameter
  CoreAttributes* amp = message.append("children")->makeObject()->append("amp")->makeObject();
  CoreAttributes* ampValues = amp->append("values")->makeObject();
  ampValues->setFloat("gain", 7.5);
  ampValues->setString("patch", "Lead");
  ampValues->setInteger("voice", 4);
  ampValues->setFloat("secret", 9);     // private: left alone
  ampValues->setFloat("missing", 1);
  ampValues->append("channel")->makeObject();  // no value at all: left alone
  ampValues->append("voice")->setString("9");  // a later member of the name: the first counts
  CoreAttributes* eqValues = amp->append("children")->makeObject()->append("eq")->makeObject()->append("values")->makeObject();
  eqValues->setFloat("bass", 0.75);
  eqValues->setFloat("treble", 0.75);  // disabled: left alone
  // The default would hide the mistake looked for here: an object read as a number could give 0,
  // so the parameter first gets a value that differs from it.
  tree.channel->real = 2;
  sendMessage(7, message);

  EXPECT_EQ(tree.gain->real, 7.5);
  EXPECT_EQ(tree.patch->text, "Lead");
  EXPECT_EQ(tree.voice->integer, 4);
  EXPECT_EQ(tree.secret->real, 0.0);
  EXPECT_EQ(tree.channel->real, 2.0);  // never set to 0
  EXPECT_EQ(tree.bass->real, 0.75);
  EXPECT_EQ(tree.treble->real, 0.0);
  EXPECT_EQ(server.findClient(7)->lastActivity, now());
  EXPECT_TRUE(logged("unexpected type for parameter channel"));
}

TEST_F(SubscriptionTest, SynchronizeFromAClientThatNeverSubscribedChangesNothing) {
  CoreMessageAttributes message;
  message.setString("id", "Synchronize");
  CoreAttributes* amp = message.append("children")->makeObject()->append("amp")->makeObject();
  amp->append("values")->makeObject()->setFloat("gain", 7.5);
  sendMessage(7, message);
  // Still the default. Only a subscribed client may set values, and the message does not enter its
  // sender in the table either.
  EXPECT_EQ(tree.gain->real, 0.5);
  EXPECT_EQ(server.clientCount(), 0);
  EXPECT_TRUE(network.take().empty());
}

// Stores the id of each message it is given, in order of arrival, as a string of its own that
// outlives the message.
class RecordingComponent final : public DeviceServerComponent {
 public:
  using DeviceServerComponent::DeviceServerComponent;
  void handleMessage(const CoreMessageAttributes& message) override { ids.emplace_back(message.getString("id")); }
  std::vector<std::string> ids;
};

TEST_F(SubscriptionTest, AMessageWithAUrlGoesToThatComponent) {
  auto* target = new RecordingComponent("target");
  tree.eq->addChild(target);
  // A leading or doubled slash is ignored and ".." goes up one level. Going up from the server
  // itself leads nowhere, so "../amp/eq/target" is dropped, and "amp/eq" stops at the parent of
  // the target. Client 7 never subscribed, so delivery by url does not depend on the table.
  struct Case {
    const char* url;
    bool delivered;
  } cases[] = {{"amp/eq/target", true},      {"/amp/eq/target", true},  {"amp/../amp/eq//target", true},
               {"amp/eq/missing", false},    {"../amp/eq/target", false}, {"amp/eq", false}};
  for (const Case& c : cases) {
    target->ids.clear();
    CoreMessageAttributes message;
    message.setString("id", "Ping");
    message.setString("url", c.url);
    sendMessage(7, message);
    EXPECT_EQ(target->ids.size(), c.delivered ? 1u : 0u) << c.url;
  }
  // A url to a component that is no server component: dropped.
  auto* plain = new CoreComponent("plain");
  tree.eq->addChild(plain);
  CoreMessageAttributes message;
  // Subscribe is used because a fallback to the server would show at once as a client in the
  // table.
  message.setString("id", "Subscribe");
  message.setString("url", "amp/eq/plain");
  sendMessage(7, message);
  EXPECT_EQ(server.clientCount(), 0);
}

TEST_F(SubscriptionTest, ReplacingAChildSendsThePartToEveryClient) {
  auto* replacement = new DeviceServerComponent("eq");
  auto* level = new TestParameter(CoreParameter::kFloat, "level", kPublished);
  level->real = 0.25;
  replacement->addParameter(level);
  // Without a child to replace, the call is refused and the tree stays as it was.
  EXPECT_FALSE(server.replaceChild(tree.amp, nullptr, replacement));
  EXPECT_TRUE(server.replaceChild(tree.amp, tree.eq, replacement));  // no clients: nothing sent
  EXPECT_TRUE(network.take().empty());
  EXPECT_EQ(tree.eq->parent(), nullptr);
  EXPECT_EQ(tree.amp->findChild("eq"), replacement);
  // The replaced child comes back detached and belongs to the caller. From here on tree.eq dangles
  // and must not be used.
  delete tree.eq;

  subscribe(7);
  subscribe(8);
  network.take();
  auto* added = new DeviceServerComponent("extra");
  added->addParameter(new TestParameter(CoreParameter::kFloat, "x", kPublished));
  EXPECT_TRUE(server.replaceChild(tree.amp, replacement, added));
  auto sent = network.take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header.receiver, 7);
  EXPECT_EQ(sent[1].header.receiver, 8);
  CoreMessageAttributes part;
  sent[0].decode(part);
  EXPECT_EQ(part.getString("id"), "SynchronizePart");
  // The path names the new child, not the one it replaced, and starts below the server.
  EXPECT_EQ(part.getString("part"), "amp/extra");
  ASSERT_NE(part.getObject("values"), nullptr);
  // The fallback of -1 tells a missing member from a value that really is 0.
  EXPECT_EQ(part.getObject("values")->getFloat("x", -1), 0.0);
  delete replacement;

  // Pausing holds back only the sending: the tree is still changed and the call still succeeds.
  server.setPaused(true);
  auto* another = new DeviceServerComponent("another");
  another->addParameter(new TestParameter(CoreParameter::kFloat, "y", kPublished));
  EXPECT_TRUE(server.replaceChild(tree.fx, tree.amp, another));  // not a child of fx: appended
  EXPECT_EQ(tree.fx->childAt(tree.fx->childCount() - 1), another);
  EXPECT_TRUE(network.take().empty());
}

}  // namespace
}  // namespace servertest
