// NetworkListener: the library's reports, from any thread, arrive as
// messages on the main loop in the order they came; damaged records are
// refused with a warning instead of being read past their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakenetworkmanager.h"
#include "foundation/messaging/message.h"
#include "foundation/text/variant.h"
#include "network/networklistener.h"
#include "network/serverdescription.h"
#include "networktesting.h"

namespace Gearbay {
namespace {

using NetworkTesting::deliverPosts;
using NetworkTesting::FakeNetworkManager;
using NetworkTesting::ServerRecordTexts;
using NetworkTesting::utf8;
using NetworkTesting::WarningCapture;

// Calls the listener's library-side entry points directly, then lets deliverPosts run the queue
// and compares what the handlers received. A recording subclass turns each handler call into one
// line of text, so a single list checks content and order together. The fake network manager
// answers the listener's questions about a server from a table, which has to be filled before
// serverAvailable is called, because the answer is read and judged during that call and not at
// delivery. The fixture drains the queue before it builds its listener, so a count of delivered
// posts belongs to the running test.
class RecordingListener final : public NetworkListener {
 public:
  explicit RecordingListener(FakeNetworkManager* manager) : NetworkListener(QEL::String("Listener"), manager) {}

  void onServerAvailable(ServerDescription* description) override {
    // A null description gets a line of its own and returns early, so descriptions and threads
    // hold entries for real descriptions only.
    if (description == nullptr) {
      log.push_back("available null");
      return;
    }
    log.push_back("available " + std::to_string(description->getServerId()));
    // The description is looked at after the handler has returned, so the log takes a reference of
    // its own; the destructor gives it back.
    description->retain();
    descriptions.push_back(description);
    threads.push_back(QELGetThreadSelfID());
  }
  void onServerUnavailable(int32_t serverId) override { log.push_back("unavailable " + std::to_string(serverId)); }
  void onServerChanged(int32_t serverId) override { log.push_back("changed " + std::to_string(serverId)); }
  void onErrorReported(int32_t code, const QEL::String& text, uint16_t port, bool flag) override {
    // Code, text, port and flag are parted by single spaces, so an empty text shows as two spaces
    // in a row.
    log.push_back("error " + std::to_string(code) + " " + utf8(text) + " " + std::to_string(port) + " " +
                  (flag ? "1" : "0"));
  }

  std::vector<std::string> log;
  std::vector<ServerDescription*> descriptions;
  std::vector<uint64_t> threads;

 protected:
  // Protected, so a listener lives on the heap and ends through release(), never on the stack or
  // by delete.
  ~RecordingListener() override {
    for (ServerDescription* description : descriptions) {
      description->release();
    }
  }
};

class NetworkListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    deliverPosts();
    FakeNetworkManager::Info info;
    info.serverContext = Deziv::ServerInfoRecord::kThisComputer;
    info.hostAddress = "192.168.1.20";
    info.hostName = "studio";
    info.port = 4712;
    // Server 7 is the one row each test starts with; for an id without a row the fake returns
    // kUnknownIdentifier.
    network.servers[7] = info;
    listener = new RecordingListener(&network);
  }
  // Gives up the fixture's only reference. The network member is destroyed after this, so the
  // listener never outlives the manager it points to.
  void TearDown() override { listener->release(); }

  FakeNetworkManager network;
  RecordingListener* listener = nullptr;
};

TEST_F(NetworkListenerTest, ReportsArriveAsMessagesOnTheMainLoopInOrder) {
  ServerRecordTexts texts;
  // The record holds pointers into the strings of texts, so texts has to stay alive and unchanged
  // while the record is in use.
  const Deziv::LocalServerRecord record = texts.record();
  listener->serverAvailable(7, &record);
  listener->serverChanged(7);
  Deziv::NetworkErrorRecord error;
  error.code = 1003;
  error.text = "192.168.1.20";
  error.port = 4712;
  error.flag = 1;
  listener->errorReported(&error);
  listener->serverUnavailable(7);
  EXPECT_TRUE(listener->log.empty()) << "nothing is handled inside the library's callback";

  deliverPosts();
  const std::vector<std::string> expected = {"available 7", "changed 7", "error 1003 192.168.1.20 4712 1",
                                             "unavailable 7"};
  EXPECT_EQ(listener->log, expected);

  ASSERT_EQ(listener->descriptions.size(), 1u);
  const ServerDescription& description = *listener->descriptions[0];
  // The record's one name text is split at the slash: "Halbrin LTX/1.2.0" gives the name "Halbrin
  // LTX" and the version "1.2.0".
  EXPECT_EQ(utf8(description.getName()), "Halbrin LTX");
  EXPECT_EQ(utf8(description.getVersion()), "1.2.0");
  EXPECT_EQ(utf8(description.getCategory()), "AUD");
  EXPECT_EQ(utf8(description.getPersistentId()), "amp-1");
  EXPECT_EQ(description.getFlags(), 0x102);
  // From here to the port the values come from row 7 of the fake's table, not from the record
  // passed to serverAvailable.
  EXPECT_EQ(description.getServerContext(), Deziv::ServerInfoRecord::kThisComputer);
  EXPECT_EQ(utf8(description.getHostAddress()), "192.168.1.20");
  EXPECT_EQ(utf8(description.getHostName()), "studio");
  EXPECT_EQ(description.getPort(), 4712);
  // 38 characters are 32 hex digits, 4 hyphens and 2 braces, the same form as the record's
  // classId.
  EXPECT_EQ(description.getUid().length(), 38) << "a new UID names the server's entry";
}

// The library's record and its texts live only for the callback: what the
// main loop gets later are copies.
TEST_F(NetworkListenerTest, TheMainLoopGetsCopiesOfTheRecordsTexts) {
  {
    auto texts = std::make_unique<ServerRecordTexts>();
    auto record = std::make_unique<Deziv::LocalServerRecord>(texts->record());
    listener->serverAvailable(7, record.get());
    // Changes the very bytes that record->name points to, so a listener that kept the pointer
    // could not show the old name by luck once the block has freed both objects.
    std::fill(texts->name.begin(), texts->name.end(), 'x');
  }
  deliverPosts();
  ASSERT_EQ(listener->descriptions.size(), 1u);
  EXPECT_EQ(utf8(listener->descriptions[0]->getName()), "Halbrin LTX");
  EXPECT_EQ(utf8(listener->descriptions[0]->getPersistentId()), "amp-1");
}

TEST_F(NetworkListenerTest, AServerTheLibraryTellsNothingAboutIsAServerOfAnotherComputer) {
  ServerRecordTexts texts;
  const Deziv::LocalServerRecord record = texts.record();
  // There is no row 99, so the information request fails, yet the server is still reported: as
  // remote, with an empty address and port 0.
  listener->serverAvailable(99, &record);
  deliverPosts();
  ASSERT_EQ(listener->descriptions.size(), 1u);
  EXPECT_TRUE(listener->descriptions[0]->isRemote());
  EXPECT_TRUE(listener->descriptions[0]->getHostAddress().isEmpty());
  EXPECT_EQ(listener->descriptions[0]->getPort(), 0);
}

// The library's records are checked before anything is read from them: a
// size other than the library's or a host text without its terminator is
// refused, with a warning, and nothing reaches the main loop.
TEST_F(NetworkListenerTest, DamagedRecordsAreRefusedWithAWarning) {
  ServerRecordTexts texts;
  struct Case {
    const char* what;
    int32_t recordSize;
    int32_t infoSize;
    bool unterminatedHostName;
  };
  // Each row has one fault. 48 is the record size that passes, so the last two rows fail by their
  // server information alone; an infoSize of 0 makes the fake leave the size field as it is.
  const Case cases[] = {
      {"a short server record", 40, 0, false},
      {"a long server record", 56, 0, false},
      {"server information of another size", 48, 136, false},
      {"an unterminated host name", 48, 0, true},
  };
  for (const Case& c : cases) {
    // Both fields are written in every round because the rounds share row 7; a fault left over
    // from the round before would hide which check refused the record.
    network.servers[7].sizeOverride = c.infoSize;
    network.servers[7].unterminatedHostName = c.unterminatedHostName;
    Deziv::LocalServerRecord record = texts.record();
    record.size = c.recordSize;
    // A fresh capture for each round, so the count of one warning belongs to this case.
    WarningCapture warnings;
    listener->serverAvailable(7, &record);
    EXPECT_EQ(deliverPosts(), 0) << c.what;
    EXPECT_EQ(warnings.lines.size(), 1u) << c.what;
  }
  WarningCapture warnings;
  listener->serverAvailable(7, nullptr);
  Deziv::NetworkErrorRecord error;
  error.size = 16;
  error.code = 1003;
  listener->errorReported(&error);
  listener->errorReported(nullptr);
  EXPECT_EQ(deliverPosts(), 0);
  // One warning for each refused call: the null server record, the error record of size 16 and the
  // null error record.
  EXPECT_EQ(warnings.lines.size(), 3u);
  EXPECT_TRUE(listener->log.empty());
}

TEST_F(NetworkListenerTest, MessageArgumentsAreReadForgivingly) {
  QEL::Variant code;
  QEL::Variant text;
  QEL::Variant port;
  QEL::Variant flag;
  code.setFloat(1003.0);
  text.setInt(5);  // not a string: empty
  // Only the low 16 bits fit a port: 0x11F90 becomes 0x1F90, which is 8080.
  port.setInt(0x11F90);
  flag.setInt(2);
  // Posting straight to the observer skips the library-side calls, which could not produce
  // arguments of these types.
  QEL::post(listener->asObserver(), new QEL::Message(NetworkListener::kErrorReported, code, text, port, flag), 0);
  QEL::Variant notAnObject;
  QEL::post(listener->asObserver(), new QEL::Message(NetworkListener::kServerAvailable, notAnObject.setInt(3)), 0);
  // An identifier the listener does not know is passed over, which is why only two lines are
  // expected below.
  QEL::post(listener->asObserver(), new QEL::Message("somethingElse", notAnObject), 0);
  deliverPosts();
  const std::vector<std::string> expected = {"error 1003  8080 1", "available null"};
  EXPECT_EQ(listener->log, expected);
}

TEST_F(NetworkListenerTest, NothingIsDeliveredToAListenerThatWentAway) {
  ServerRecordTexts texts;
  const Deziv::LocalServerRecord record = texts.record();
  // A second listener, because the fixture's own is released in TearDown and must not be released
  // here as well.
  auto* doomed = new RecordingListener(&network);
  doomed->serverAvailable(7, &record);
  doomed->serverUnavailable(7);
  doomed->release();
  EXPECT_EQ(deliverPosts(), 0) << "the posts went with the listener";
}

// A device's server published is a normal event: logged, never a warning.
TEST_F(NetworkListenerTest, TheLibrarysLogLinesAreLoggedNotWarned) {
  WarningCapture warnings;
  std::string printed;
  QELSetDebugOutputFunction(
      [](void* context, const char* text) { *static_cast<std::string*>(context) += text; }, &printed);
  reportNetworkMessage("Server 3 published: Halbrin LTX");
  reportNetworkMessage(nullptr);
  // Has to happen before printed goes out of scope, since the output function writes through a
  // pointer to it.
  QELSetDebugOutputFunction(nullptr, nullptr);
  EXPECT_TRUE(warnings.lines.empty());
  // Each call gets the prefix and a line end; a null message prints as an empty one.
  EXPECT_EQ(printed, "DEZIV:Server 3 published: Halbrin LTX\nDEZIV:\n");
}

// The library may report from its own threads: every report still reaches
// the handlers on the main thread, in the order it was made.
TEST_F(NetworkListenerTest, ReportsFromAnotherThreadArriveOnTheMainThread) {
  constexpr int kServers = 50;
  for (int id = 1; id <= kServers; ++id) {
    // The whole table is filled before the thread starts, because the fake's map is read on that
    // thread without a lock.
    network.servers[id] = FakeNetworkManager::Info{};
  }
  ServerRecordTexts texts;
  std::thread library([&] {
    for (int id = 1; id <= kServers; ++id) {
      const Deziv::LocalServerRecord record = texts.record();
      listener->serverAvailable(id, &record);
      listener->serverUnavailable(id);
    }
  });
  // Joining first means all 100 posts are queued before the main thread delivers them.
  library.join();
  deliverPosts();
  ASSERT_EQ(listener->log.size(), size_t(2 * kServers));
  for (int id = 1; id <= kServers; ++id) {
    // Each server takes two neighbouring lines: id 1 has 0 and 1, id 50 has 98 and 99.
    EXPECT_EQ(listener->log[size_t(2 * (id - 1))], "available " + std::to_string(id));
    EXPECT_EQ(listener->log[size_t(2 * (id - 1) + 1)], "unavailable " + std::to_string(id));
  }
  for (uint64_t thread : listener->threads) {
    EXPECT_EQ(thread, QELGetThreadSelfID());
  }
}

}  // namespace
}  // namespace Gearbay
