// The amplifier's device server met by clients through the network library,
// as other programs on the network meet it: records and message bodies go
// through the library's send and idle work, never straight into the server.
// The server gets a tree of its own here (parameters of every kind, nested
// components), since the device gives it none. Time is virtual.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/coretime.h"
#include "core/server/corvelmessagedeviceserver.h"
#include "deviceclient/deviceclient.h"
#include "deziv/networkmanager.h"
#include "testtree.h"

namespace {

using DeviceClient::Bytes;
using DeviceClient::Client;
using DeviceClient::pumpNetwork;
using DeviceClient::TranscriptEntry;
using Deziv::MessageBody;
using Json = nlohmann::ordered_json;
using DeviceServerTests::TestParameter;
using DeviceServerTests::TestTree;

// The time source is a plain function without a context argument, so the time it returns has to
// live outside the fixture. SetUp puts it back to 1,000,000 for each test; a test moves it forward
// by assigning to it.
int64_t virtualNow = 0;
int64_t virtualClock() { return virtualNow; }

// The least a server needs as its device: a name, an identifier and an availability that do not
// change, and no connection behind it.
class AmpDevice final : public DeviceServerDevice {
 public:
  const char* deviceName() override { return "Amp One"; }
  const char* deviceIdentifier() override { return "12:34"; }
  bool isAvailable() override { return true; }
  bool declinesStateSave() override { return true; }
  DeviceServerConnection* connection() override { return nullptr; }
};

// What a parameter holds, to tell whether anything reached it.
struct ParameterState {
  double real;
  int32_t integer;
  std::string text;
  int sets;
  // Compares sets along with the values, so a parameter that ends with its old value but a
  // different count still counts as touched.
  bool operator==(const ParameterState&) const = default;
};

// googletest finds this by its name and prints the fields when a comparison fails, instead of raw
// bytes.
void PrintTo(const ParameterState& state, std::ostream* out) {
  *out << "{" << state.real << ", " << state.integer << ", \"" << state.text << "\", sets " << state.sets << "}";
}

class DeviceServerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    virtualNow = 1'000'000;
    // The virtual clock goes in before the server is built and comes out after stop has destroyed
    // it, so the server does not see real time in between.
    previousClock_ = coreSetTimeSource(&virtualClock);
    start(new CorvelMessageDeviceServer(device_));
  }

  void TearDown() override {
    stop();
    coreSetTimeSource(previousClock_);
  }

  // Publishes the server as the application publishes a device, and points
  // the clients at it.
  void start(DeviceServerBase* server) {
    server_ = server;
    tree_ = std::make_unique<TestTree>(*server_);
    Deziv::LocalServerRecord record;
    record.name = "Amp One";
    record.category = "AUD";
    record.classId = "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}";
    record.deviceId = "12:34";
    uint32_t id = 0;
    // The cast comes before the conversion to void*, because a base class may sit at another
    // address inside the object. stop withdraws with this same pointer.
    key_ = static_cast<Deziv::NetworkServerInterface*>(server_);
    ASSERT_EQ(ZUGetNetworkManager()->publish(&id, key_, &record, 1, nullptr), Deziv::kOk);
    // The identifier is known only after publishing. The server puts it in as the sender of what
    // it sends, and the clients use it as their receiver.
    server_->setServerIdentifier(int32_t(id));
    for (Client* client : {&a_, &b_, &stranger_}) client->setServer(int32_t(id));
  }

  // May be called twice: a test that stops its server itself leaves server_ null, and TearDown
  // then finds nothing to do. The library lets go of the server before it is destroyed, and the
  // pump afterwards clears what was still under way.
  void stop() {
    if (server_ == nullptr) return;
    ZUGetNetworkManager()->withdraw(key_);
    server_->destroy();
    server_ = nullptr;
    pumpNetwork();
  }

  int32_t serverId() const { return server_->serverIdentifier(); }

  // Leaves a_ and b_ subscribed with empty transcripts, so a test counts only what its own steps
  // cause. A failing ASSERT here leaves this helper but not the test that called it.
  void subscribeBoth() {
    a_.subscribe();
    b_.subscribe();
    pumpNetwork();
    ASSERT_EQ(server_->clientCount(), 2);
    a_.clearTranscript();
    b_.clearTranscript();
  }

  // Lists the parameters in the order of the tree's own table, so two snapshots of an unchanged
  // tree compare entry by entry.
  std::vector<ParameterState> treeState() const {
    std::vector<ParameterState> state;
    for (const auto& [path, parameter] : tree_->all()) {
      state.push_back({parameter->real, parameter->integer, parameter->text, parameter->sets});
    }
    return state;
  }

  static void expectAddressed(const TranscriptEntry& entry, int32_t sender, int32_t receiver) {
    EXPECT_EQ(entry.sender, sender) << entry.describe();
    EXPECT_EQ(entry.receiver, receiver) << entry.describe();
  }

  // Gives nullopt for an entry that is no parameter record or has the wrong size, so callers can
  // use it to filter a transcript.
  static std::optional<DeviceClient::ParameterRecord> parameterRecord(const TranscriptEntry& entry) {
    return DeviceClient::readParameterRecord(entry.record.data(), entry.record.size());
  }

  AmpDevice device_;
  CoreTimeSource previousClock_ = nullptr;
  DeviceServerBase* server_ = nullptr;
  void* key_ = nullptr;
  std::unique_ptr<TestTree> tree_;
  // The clients exist before SetUp and live on when a test stops one server and starts another, so
  // their transcripts have to be cleared by hand in between.
  Client a_, b_, stranger_;
};

// ---- subscription and synchronisation

TEST_F(DeviceServerEndToEnd, SubscribeGetsTheTreeAsZMThenTheReplyAsJMBothAddressedToTheClient) {
  a_.subscribe();
  pumpNetwork();
  auto got = a_.received();
  ASSERT_EQ(got.size(), 2u) << a_.transcriptText();

  const TranscriptEntry& sync = got[0];
  EXPECT_EQ(sync.code, MessageBody::kCompressedJson);
  expectAddressed(sync, serverId(), a_.id());
  ASSERT_TRUE(sync.decoded) << sync.describe();
  const Json& tree = sync.message;
  // ordered_json keeps the keys as they came over the network, so this compares their order as
  // well as their names.
  std::vector<std::string> keys;
  for (const auto& [key, value] : tree.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "values", "strings", "ranges", "states", "children"}))
      << tree.dump();
  EXPECT_EQ(tree["id"], "Synchronize");

  const Json& values = tree["values"];
  // The type is checked apart from the value because the JSON library compares numbers across
  // types: an integer 5 would also equal 5.0.
  EXPECT_TRUE(values["volume"].is_number_float());
  EXPECT_EQ(values["volume"], 5.0);
  EXPECT_TRUE(values["preset"].is_number_integer()) << values.dump();
  EXPECT_EQ(values["preset"], 2);
  EXPECT_EQ(values["title"], "Clean");
  EXPECT_EQ(values["voicing"], 1.0);
  EXPECT_EQ(values["locked"], 0.5);
  EXPECT_FALSE(values.contains("secret")) << "a private parameter is never shown to clients";
  EXPECT_EQ(tree["strings"]["voicing"], Json::array({"Clean", "Crunch", "Lead"}));
  // A range names only what the parameter has. volume has units but no curve, while gain below has
  // a curve with its middle at 0.25 and no units.
  EXPECT_EQ(tree["ranges"]["volume"], (Json{{"min", 0.0}, {"max", 10.0}, {"def", 5.0}, {"units", "dB"}}));
  // The parameters without a special state are left out, so locked stands alone here.
  EXPECT_EQ(tree["states"], (Json{{"locked", 1}}));

  const Json& amp = tree["children"]["amp"];
  EXPECT_EQ(amp["values"], (Json{{"gain", 0.5}, {"channel", 1}}));
  EXPECT_EQ(amp["ranges"]["gain"],
            (Json{{"min", 0.0}, {"max", 1.0}, {"def", 0.0}, {"curve", "log"}, {"mid", 0.25}}));
  EXPECT_EQ(amp["children"]["eq"]["values"], (Json{{"bass", 0.25}, {"treble", 0.75}}));
  EXPECT_EQ(tree["children"]["fx"]["values"], (Json{{"delay", 0.125}, {"name", "Echo"}}));

  const TranscriptEntry& reply = got[1];
  EXPECT_EQ(reply.code, MessageBody::kJson);
  expectAddressed(reply, serverId(), a_.id());
  EXPECT_EQ(reply.message, (Json{{"id", "SubscriptionReply"}}));
}

TEST_F(DeviceServerEndToEnd, EveryBodyCodeCarriesTheSameSynchronisation) {
  a_.subscribe();
  pumpNetwork();
  ASSERT_FALSE(a_.received().empty());
  // The server from SetUp sends compressed JSON, as the test above shows; its document is the
  // measure for the three codes in the loop.
  const Json expected = a_.received()[0].message;
  stop();
  for (uint32_t code : {MessageBody::kJson, MessageBody::kUbjson, MessageBody::kCompressedUbjson}) {
    SCOPED_TRACE(DeviceClient::codeText(code));
    start(new DeviceServerBase("Amp One", code, 6000));
    a_.clearTranscript();
    a_.subscribe();
    pumpNetwork();
    auto got = a_.received();
    ASSERT_EQ(got.size(), 2u) << a_.transcriptText();
    EXPECT_EQ(got[0].code, code);
    // Numbers compare by value, so this does not tell whether an encoding turned an integer into a
    // float.
    EXPECT_EQ(got[0].message, expected) << got[0].describe();
    EXPECT_EQ(got[1].code, MessageBody::kJson) << "the reply is JSON whatever the server's code";
    // Each round ends without a server, so start does not overwrite a live one, and TearDown has
    // nothing left to stop.
    stop();
  }
}

// Both subscriptions are sent before the network is pumped once, so the four bodies arrive as two
// pairs, synchronisation before reply in each.
TEST_F(DeviceServerEndToEnd, SubscribingAgainResendsBothBodiesButKeepsOneClient) {
  a_.subscribe();
  DeviceClient::SubscribeDetails renamed;
  renamed.name = "Renamed";
  a_.subscribe(renamed);
  pumpNetwork();
  auto got = a_.received();
  ASSERT_EQ(got.size(), 4u) << a_.transcriptText();
  EXPECT_EQ(got[2].messageId(), "Synchronize");
  EXPECT_EQ(got[3].messageId(), "SubscriptionReply");
  EXPECT_EQ(server_->clientCount(), 1);

  // The count alone could miss a double entry in the broadcast; a single record for one change
  // shows that the client is served once.
  a_.clearTranscript();
  tree_->volume->setValue(7, true);
  pumpNetwork();
  EXPECT_EQ(a_.receivedCode(DeviceClient::kParameterValue).size(), 1u) << a_.transcriptText();
}

TEST_F(DeviceServerEndToEnd, AClientThatUnsubscribesHearsNothingMore) {
  subscribeBoth();
  a_.unsubscribe();
  pumpNetwork();
  EXPECT_EQ(server_->clientCount(), 1);
  tree_->volume->setValue(7, true);
  pumpNetwork();
  EXPECT_TRUE(a_.received().empty()) << a_.transcriptText();
  // b_ is the counter-check: it hears of the change, so the silence of a_ comes from unsubscribing
  // and not from a change that was not sent.
  EXPECT_EQ(b_.receivedCode(DeviceClient::kParameterValue).size(), 1u) << b_.transcriptText();
}

TEST_F(DeviceServerEndToEnd, ReplacingAComponentSendsItsPartToEveryClient) {
  subscribeBoth();
  auto* replacement = new DeviceServerComponent("fx");
  auto* reverb = new TestParameter(CoreParameter::kFloat, "reverb", CoreParameter::kPublish);
  // 0.375 is an exact binary fraction, as are most values in these tests, so it can be compared
  // for equality after its way through float, double and JSON.
  reverb->real = 0.375;
  replacement->addParameter(reverb);
  CoreComponent* old = tree_->fx;
  ASSERT_TRUE(server_->replaceChild(server_, old, replacement));
  delete old;  // taken out, not destroyed
  tree_->fx = nullptr;
  // delay and fxName hang under the old component. They are cleared with it, so the helper keeps
  // no pointers into what was deleted.
  tree_->delay = tree_->fxName = nullptr;
  pumpNetwork();
  for (Client* client : {&a_, &b_}) {
    auto parts = client->receivedMessages("SynchronizePart");
    ASSERT_EQ(parts.size(), 1u) << client->transcriptText();
    expectAddressed(parts[0], serverId(), client->id());
    EXPECT_EQ(parts[0].message["part"], "fx");
    EXPECT_EQ(parts[0].message["values"], (Json{{"reverb", 0.375}}));
  }
}

// ---- parameter changes

struct ParameterRow {
  // One change sent by a_, the parameter it should reach, and the record b_ should get for it.
  const char* name;
  std::function<int32_t(Client&)> send;
  std::function<TestParameter*(TestTree&)> target;
  std::function<bool(const TestParameter&)> reached;
  // The code of the echo, which can differ from the code sent: a change in steps comes back as a
  // record with the resulting value.
  uint32_t echoCode;
  // The echo carries the server's own form of the path. A parameter of the root gets a leading
  // slash, one in a component gets none, and ".." is resolved, so "amp/eq/../gain" comes back as
  // "amp/gain".
  const char* echoPath;
};

TEST_F(DeviceServerEndToEnd, ParameterRecordsFromAClientReachTheTreeAndEveryOtherClient) {
  const std::vector<ParameterRow> rows = {
      {"PV float", [](Client& c) { return c.sendParameterValue("volume", 7.5f); },
       [](TestTree& t) { return t.volume; }, [](const TestParameter& p) { return p.real == 7.5; },
       DeviceClient::kParameterValue, "/volume"},
      {"PV list", [](Client& c) { return c.sendParameterValue("voicing", 2.0f); },
       [](TestTree& t) { return t.voicing; }, [](const TestParameter& p) { return p.real == 2.0; },
       DeviceClient::kParameterValue, "/voicing"},
      {"PC integer", [](Client& c) { return c.sendParameterInteger("amp/channel", 3); },
       [](TestTree& t) { return t.channel; }, [](const TestParameter& p) { return p.integer == 3; },
       DeviceClient::kParameterInteger, "amp/channel"},
      {"PS string", [](Client& c) { return c.sendParameterString("fx/name", "Tape"); },
       [](TestTree& t) { return t.fxName; }, [](const TestParameter& p) { return p.text == "Tape"; },
       DeviceClient::kParameterString, "fx/name"},
      {"PI up", [](Client& c) { return c.sendParameterSteps("fx/delay", 2); },
       [](TestTree& t) { return t.delay; }, [](const TestParameter& p) { return p.real == 2.125; },
       DeviceClient::kParameterValue, "fx/delay"},
      {"PI down", [](Client& c) { return c.sendParameterSteps("amp/eq/treble", -1); },
       [](TestTree& t) { return t.treble; }, [](const TestParameter& p) { return p.real == -0.25; },
       DeviceClient::kParameterValue, "amp/eq/treble"},
      {"path from the root", [](Client& c) { return c.sendParameterValue("/amp/eq/bass", 0.875f); },
       [](TestTree& t) { return t.bass; }, [](const TestParameter& p) { return p.real == 0.875; },
       DeviceClient::kParameterValue, "amp/eq/bass"},
      {"path through the parent", [](Client& c) { return c.sendParameterValue("amp/eq/../gain", 0.125f); },
       [](TestTree& t) { return t.gain; }, [](const TestParameter& p) { return p.real == 0.125; },
       DeviceClient::kParameterValue, "amp/gain"},
  };
  // The rows run one after another on the same tree, but each has a parameter of its own and so
  // starts from the tree's first values. That is how two steps up take delay from 0.125 to 2.125
  // and one step down takes treble from 0.75 to -0.25.
  subscribeBoth();
  for (const ParameterRow& row : rows) {
    SCOPED_TRACE(row.name);
    a_.clearTranscript();
    b_.clearTranscript();
    ASSERT_EQ(row.send(a_), Deziv::kOk);
    pumpNetwork();
    EXPECT_TRUE(row.reached(*row.target(*tree_)));
    auto echoes = b_.receivedCode(row.echoCode);
    // Just b_ is examined; whether the sender hears of its own change is not tested here.
    ASSERT_EQ(echoes.size(), 1u) << b_.transcriptText();
    expectAddressed(echoes[0], serverId(), b_.id());
    auto record = parameterRecord(echoes[0]);
    ASSERT_TRUE(record.has_value()) << echoes[0].describe();
    EXPECT_EQ(record->path, row.echoPath);
    EXPECT_EQ(record->disabled, 0);
    EXPECT_TRUE(record->zeroPadded);
    const TestParameter& parameter = *row.target(*tree_);
    if (row.echoCode == DeviceClient::kParameterValue) {
      // The record holds a float and the parameter a double, so the expected value is narrowed in
      // the same way before comparing.
      EXPECT_EQ(record->value, float(parameter.real));
    } else if (row.echoCode == DeviceClient::kParameterInteger) {
      EXPECT_EQ(record->integer, parameter.integer);
    } else {
      EXPECT_EQ(record->text, parameter.text);
    }
  }
}

TEST_F(DeviceServerEndToEnd, AClientsSynchronizeSetsValuesDownTheTreeButNotPrivateOrDisabledOnes) {
  subscribeBoth();
  // The 3 is a JSON integer sent to a float parameter, which takes it. secret and locked are sent
  // values other than their own, so a write to either would show.
  a_.synchronize({{"volume", 3}, {"title", "Lead"}, {"secret", 1.0}, {"locked", 1.0}},
                 {{"amp", {{"values", {{"gain", 0.75}}}, {"children", {{"eq", {{"values", {{"bass", 0.5}}}}}}}}}});
  pumpNetwork();
  EXPECT_EQ(tree_->volume->real, 3.0);
  EXPECT_EQ(tree_->title->text, "Lead");
  EXPECT_EQ(tree_->gain->real, 0.75);
  EXPECT_EQ(tree_->bass->real, 0.5);
  EXPECT_EQ(tree_->secret->real, 0.25);
  EXPECT_EQ(tree_->locked->real, 0.5);
  std::vector<std::string> paths;
  for (const TranscriptEntry& entry : b_.received()) {
    if (auto record = parameterRecord(entry)) paths.push_back(record->path);
  }
  // The echoes follow the document, the values of a component before those of its children. No
  // path appears for secret or locked, so the refused values were not passed on either.
  EXPECT_EQ(paths, (std::vector<std::string>{"/volume", "/title", "amp/gain", "amp/eq/bass"})) << b_.transcriptText();
}

TEST_F(DeviceServerEndToEnd, AParameterWhoseNameHashesLikeAnothersIsFoundByItsOwnName) {
  // "Aa" and "B@" hash alike: 65 * 33 + 97 == 66 * 33 + 64.
  ASSERT_EQ(coreParameterNameHash("Aa"), coreParameterNameHash("B@"));
  auto* twins = new DeviceServerComponent("twins");
  // "Aa" is added ahead of "B@", so a search that stopped at the first equal hash would most
  // likely land on the wrong parameter.
  auto* first = new TestParameter(CoreParameter::kFloat, "Aa", CoreParameter::kPublish);
  auto* second = new TestParameter(CoreParameter::kFloat, "B@", CoreParameter::kPublish);
  for (TestParameter* parameter : {first, second}) {
    parameter->setFlags(CoreParameter::kNotifyOwner);
    twins->addParameter(parameter);
  }
  // Added before the clients subscribe, so the new component is part of their first
  // synchronisation, which subscribeBoth then clears away.
  server_->addChild(twins);
  subscribeBoth();
  a_.sendParameterValue("twins/B@", 0.5f);
  a_.synchronize(Json::object(), {{"twins", {{"values", {{"B@", 0.75}}}}}});
  pumpNetwork();
  EXPECT_EQ(first->real, 0.0) << "the parameter that merely hashes alike is left alone";
  EXPECT_EQ(second->real, 0.75);
  // The parameter is addressed once by a record and once by name in a document. Each way causes
  // one echo, hence the same path twice.
  std::vector<std::string> paths;
  for (const TranscriptEntry& entry : b_.received()) {
    if (auto record = parameterRecord(entry)) paths.push_back(record->path);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"twins/B@", "twins/B@"})) << b_.transcriptText();
}

TEST_F(DeviceServerEndToEnd, TheSixtyFifthSubscriberIsRefusedAndTheOthersKeepTheirPlace) {
  // Held by pointer because each client is registered with the network by its address, which a
  // growing vector of plain objects would change.
  std::vector<std::unique_ptr<Client>> crowd;
  for (int i = 0; i < 65; ++i) {
    crowd.push_back(std::make_unique<Client>());
    crowd.back()->setServer(serverId());
    crowd.back()->subscribe();
    // Pumped after each subscription, so the places are taken in the order of the loop and the
    // last client is the one that finds none.
    pumpNetwork();
  }
  EXPECT_EQ(server_->clientCount(), 64);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(crowd[size_t(i)]->receivedMessages("SubscriptionReply").size(), 1u) << "client " << i;
  }
  // The refusal is silent: no synchronisation, no reply and no message saying so.
  EXPECT_TRUE(crowd.back()->received().empty()) << crowd.back()->transcriptText();
  EXPECT_EQ(server_->findClient(crowd.back()->id()), nullptr);

  // One leaves: the next one who asks gets its place.
  crowd.front()->unsubscribe();
  // Leaving and asking again are delivered by the same pump, so this also relies on the server
  // freeing the place before it handles the next request.
  crowd.back()->subscribe();
  pumpNetwork();
  EXPECT_EQ(server_->clientCount(), 64);
  EXPECT_EQ(crowd.back()->receivedMessages("SubscriptionReply").size(), 1u) << crowd.back()->transcriptText();
}

// ---- time-outs, in virtual time

TEST_F(DeviceServerEndToEnd, KeepAlivesKeepAClientWhileSilenceExpiresAnother) {
  subscribeBoth();
  const int64_t start = virtualNow;
  int64_t lostAt = 0;
  // Walks through 20 seconds in steps of 500 ms. a_ speaks at every second step, well within the
  // time-out, and b_ says nothing after subscribing.
  for (int64_t elapsed = 500; elapsed <= 20'000; elapsed += 500) {
    virtualNow = start + elapsed;
    if (elapsed % 1000 == 0) a_.sendKeepAlive();
    // The first pump brings the keep-alive to the server before idle looks for silent clients; the
    // second brings what idle sent to the clients. With the first one missing, a_ would be judged
    // without its latest sign of life.
    pumpNetwork();
    server_->idle();
    pumpNetwork();
    // Notes just the first step at which the message is there. The loop runs on long after it, so
    // the single message counted below also shows that the loss is not announced twice.
    if (lostAt == 0 && !b_.receivedMessages("SubscriptionLost").empty()) lostAt = elapsed;
  }
  EXPECT_TRUE(a_.receivedMessages("SubscriptionLost").empty()) << a_.transcriptText();
  auto lost = b_.receivedMessages("SubscriptionLost");
  ASSERT_EQ(lost.size(), 1u) << b_.transcriptText();
  EXPECT_EQ(lost[0].code, MessageBody::kJson);
  EXPECT_EQ(lost[0].message, (Json{{"id", "SubscriptionLost"}}));
  expectAddressed(lost[0], serverId(), b_.id());
  // The time-out passes between two checks at worst, so the loss is noticed at most one interval
  // later: between 6000 and 7500 ms.
  EXPECT_GE(lostAt, 6000) << "silent for less than the time-out";
  EXPECT_LE(lostAt, 6000 + 1500) << "the check runs every 1500 ms";
  EXPECT_EQ(server_->clientCount(), 1);

  a_.clearTranscript();
  b_.clearTranscript();
  // A change after the loss shows that b_ was really taken off the list and not merely told so.
  tree_->volume->setValue(9, true);
  pumpNetwork();
  EXPECT_EQ(a_.receivedCode(DeviceClient::kParameterValue).size(), 1u) << a_.transcriptText();
  EXPECT_TRUE(b_.received().empty()) << b_.transcriptText();
}

// The keep-alive is accepted by the network, but it does not make the sender a client: the count
// stays at two and no one gets an answer.
TEST_F(DeviceServerEndToEnd, AKeepAliveFromAStrangerIsTakenAndChangesNothing) {
  subscribeBoth();
  EXPECT_EQ(stranger_.sendKeepAlive(), Deziv::kOk);
  pumpNetwork();
  EXPECT_EQ(server_->clientCount(), 2);
  EXPECT_TRUE(stranger_.received().empty()) << stranger_.transcriptText();
  EXPECT_TRUE(a_.received().empty() && b_.received().empty());
}

// ---- file requests

TEST_F(DeviceServerEndToEnd, AFileRequestIsAnsweredWithStatusThreeForASubscriberAndFourForAStranger) {
  subscribeBoth();
  // Both clients send the same request and get a full answer with their value repeated in it; the
  // status is what tells a subscriber from a stranger.
  for (Client* client : {&a_, &stranger_}) {
    SCOPED_TRACE(client == &a_ ? "subscriber" : "stranger");
    client->sendFileRequest(0xCAFE1234);
    pumpNetwork();
    auto answers = client->receivedCode(DeviceClient::kFileAnswer);
    ASSERT_EQ(answers.size(), 1u) << client->transcriptText();
    auto answer = DeviceClient::readFileAnswer(answers[0].record.data(), answers[0].record.size());
    ASSERT_TRUE(answer.has_value()) << answers[0].describe();
    EXPECT_EQ(answer->sender, serverId());
    EXPECT_EQ(answer->receiver, client->id());
    EXPECT_EQ(answer->requestValue, 0xCAFE1234u);
    EXPECT_EQ(answer->status, client == &a_ ? 3 : 4);
    EXPECT_TRUE(answer->zeroPadded);
  }
}

// ---- what a careless or hostile client sends

// JSON's true and false arrive as the integers 1 and 0 (the documents keep
// booleans so), which a float takes as it takes any number.
struct MalformedRow {
  // Shown with a failure, so the row at fault can be told from the others.
  const char* name;
  std::function<int32_t(Client&)> send;
};

TEST_F(DeviceServerEndToEnd, MalformedRecordsAndBodiesChangeNothing) {
  using namespace DeviceClient;
  // The cuts follow the layout of the records. 16 bytes are the bare header, 22 end inside the
  // path, and 148 end where the value would begin. 150 leave two of the four value bytes, 149
  // leave one of the two bytes of a step count, and 200 end inside the text.
  const std::vector<MalformedRow> rows = {
      {"PV with only its header", [](Client& c) { return c.sendRecord(Malformed::cutShort(parameterValueRecord("volume", 9), 16)); }},
      {"PV cut inside its path", [](Client& c) { return c.sendRecord(Malformed::cutShort(parameterValueRecord("volume", 9), 22)); }},
      {"PV cut before its value", [](Client& c) { return c.sendRecord(Malformed::cutShort(parameterValueRecord("volume", 9), 148)); }},
      {"PV cut inside its value", [](Client& c) { return c.sendRecord(Malformed::cutShort(parameterValueRecord("volume", 9), 150)); }},
      {"PC cut before its value", [](Client& c) { return c.sendRecord(Malformed::cutShort(parameterIntegerRecord("preset", 9), 148)); }},
      {"PI cut inside its count", [](Client& c) { return c.sendRecord(Malformed::cutShort(parameterStepsRecord("volume", 3), 149)); }},
      {"PS cut inside its text", [](Client& c) { return c.sendRecord(Malformed::cutShort(parameterStringRecord("title", "Lead"), 200)); }},
      {"PV path without its end", [](Client& c) { return c.sendRecord(Malformed::pathWithoutEnd(kParameterValue)); }},
      {"PC path without its end", [](Client& c) { return c.sendRecord(Malformed::pathWithoutEnd(kParameterInteger)); }},
      {"PS path without its end", [](Client& c) { return c.sendRecord(Malformed::pathWithoutEnd(kParameterString)); }},
      {"PS text without its end", [](Client& c) { return c.sendRecord(Malformed::stringWithoutEnd("title")); }},
      {"Synchronize: an array for a float", [](Client& c) { return c.synchronize({{"volume", Json::array({1, 2})}}); }},
      {"Synchronize: null for a float", [](Client& c) { return c.synchronize({{"volume", nullptr}}); }},
      {"Synchronize: an object for an integer", [](Client& c) { return c.synchronize({{"preset", {{"x", 1}}}}); }},
      {"Synchronize: a text for a float", [](Client& c) { return c.synchronize({{"volume", "loud"}}); }},
      {"Synchronize: a number for a text", [](Client& c) { return c.synchronize({{"title", 5}}); }},
      {"Synchronize: a number for a child", [](Client& c) { return c.synchronize(Json::object(), {{"amp", 5}}); }},
      {"Synchronize: values that are no object", [](Client& c) { return c.synchronize(Json::array({1.0})); }},
      {"ZM whose data is no zlib stream", [](Client& c) { return c.sendBodyData(MessageBody::kCompressedJson, {1, 2, 3, 4}); }},
      {"ZB whose stream ends early", [](Client& c) {
         // The first half of a good stream starts correctly and fails only when the data runs out,
         // so it gets further into the decoder than bytes that are no stream at all.
         Bytes packed = encodeBodyData({{"id", "Synchronize"}, {"values", {{"volume", 9.0}}}}, MessageBody::kCompressedUbjson);
         packed.resize(packed.size() / 2);
         return c.sendBodyData(MessageBody::kCompressedUbjson, packed);
       }},
      {"JM cut inside a value", [](Client& c) {
         // The text stops right behind the colon, after an id that would be accepted, so it tests
         // that a document is not used in part.
         std::string text = R"({"id":"Synchronize","values":{"volume":)";
         return c.sendBodyData(MessageBody::kJson, Bytes(text.begin(), text.end()));
       }},
      {"UB of random bytes", [](Client& c) { return c.sendBodyData(MessageBody::kUbjson, {'{', 'i', 0x7F, 'S', 'Z', 0xFF, 0xFF}); }},
      {"empty JM", [](Client& c) { return c.sendBodyData(MessageBody::kJson, {}); }},
      {"url to nowhere", [](Client& c) { return c.sendMessage({{"id", "Synchronize"}, {"url", "no/such/../../../.."}, {"values", {{"volume", 9.0}}}}); }},
  };
  // The rows are sent by a subscriber. From a stranger they would be ignored for that reason alone
  // and prove nothing about the checks on their content.
  subscribeBoth();
  for (const MalformedRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken anew for each row, so a row that does change something fails by itself and not in
    // those after it.
    const std::vector<ParameterState> before = treeState();
    row.send(a_);
    pumpNetwork();
    EXPECT_EQ(treeState(), before) << "the tree changed";
    // A change that was accepted would be passed on to b_, so its silence is a second sign beside
    // the unchanged tree.
    EXPECT_TRUE(b_.received().empty()) << b_.transcriptText();
    b_.clearTranscript();
  }
  // The server still serves the client that sent all that.
  EXPECT_EQ(server_->clientCount(), 2);
  // A correct record must still work after all of these, which shows that a_ has kept its
  // subscription and the server its ability to read.
  a_.sendParameterValue("volume", 9.0f);
  pumpNetwork();
  EXPECT_EQ(tree_->volume->real, 9.0);
}

// The stranger tries a float record, an integer record and a document, all well formed and with
// values other than the present ones. The missing subscription is thus the one reason left for
// nothing to change.
TEST_F(DeviceServerEndToEnd, AClientThatNeverSubscribedChangesNothing) {
  subscribeBoth();
  const std::vector<ParameterState> before = treeState();
  stranger_.sendParameterValue("volume", 9.0f);
  stranger_.sendParameterInteger("amp/channel", 9);
  stranger_.synchronize({{"volume", 9.0}});
  pumpNetwork();
  EXPECT_EQ(treeState(), before);
  EXPECT_TRUE(a_.received().empty() && b_.received().empty());
}

}  // namespace
