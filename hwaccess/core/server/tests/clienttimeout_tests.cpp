#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "serverfixture.h"

namespace servertest {
namespace {

using ClientTimeOutTest = ServerFixture;

TEST_F(ClientTimeOutTest, ASilentClientExpiresAtTheFirstCheckAfterItsTimeOut) {
  subscribe(7);  // last activity: 100000
  now() = 104501;
  server.idle();  // the first check: 4501 ms of silence is within the time-out
  ASSERT_EQ(server.clientCount(), 1);
  network.take();

  now() = 106000;  // 6000 ms of silence, but only 1499 ms after the check
  server.idle();
  EXPECT_EQ(server.clientCount(), 1);
  EXPECT_TRUE(network.take().empty());

  now() = 106501;  // 2000 ms after the check
  server.idle();
  EXPECT_EQ(server.clientCount(), 0);
  auto sent = network.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.code, kCoreBodyJson);
  EXPECT_EQ(sent[0].id(), "SubscriptionLost");
  EXPECT_EQ(sent[0].header.sender, kServerId);
  EXPECT_EQ(sent[0].header.receiver, 7);
  EXPECT_TRUE(logged("Client 7 removed from server 42 - TIMED OUT!"));
  ASSERT_EQ(files.ended.size(), 1u);
  EXPECT_EQ(files.ended[0], std::make_pair(7, 1));
  EXPECT_FALSE(device.active);  // the last client gone stops the connection
}

TEST_F(ClientTimeOutTest, AStarvedServerExtendsItsClientsInsteadOfDroppingThem) {
  subscribe(7);
  now() = 103000;
  server.idle();
  now() = 107000;  // 4000 ms after the check: the server itself was starved
  server.idle();   // the client has been silent for 7000 ms, yet stays
  EXPECT_EQ(server.clientCount(), 1);
  EXPECT_TRUE(logged("Extending client time out"));
  EXPECT_EQ(server.findClient(7)->lastActivity, 107000);
  EXPECT_TRUE(network.take().size() == 2u);  // only the subscription's bodies
}

// The edges, each one millisecond either side: a client exactly 6000 ms
// silent is gone, one 5999 ms silent stays; a check exactly 3000 ms after the
// previous one means the server was starved (every client is extended), one
// 2999 ms after it does not.
struct EdgeRow {
  const char* what;
  int64_t firstCheck;   // the client subscribed at 100000
  int64_t secondCheck;
  bool remains;
  bool extended;
};

class ClientTimeOutEdges : public ServerFixture, public ::testing::WithParamInterface<EdgeRow> {};

TEST_P(ClientTimeOutEdges, DropsAtExactlyTheTimeOutAndExtendsAtExactlyTheStarvedGap) {
  const EdgeRow& row = GetParam();
  subscribe(7);
  now() = row.firstCheck;
  server.idle();
  ASSERT_EQ(server.clientCount(), 1);
  network.take();
  now() = row.secondCheck;
  server.idle();
  EXPECT_EQ(server.clientCount(), row.remains ? 1 : 0);
  EXPECT_EQ(logged("Extending client time out"), row.extended);
  EXPECT_EQ(logged("Client 7 removed from server 42 - TIMED OUT!"), !row.remains);
  const auto sent = network.take();
  ASSERT_EQ(sent.size(), row.remains ? 0u : 1u);
  if (!row.remains) {
    EXPECT_EQ(sent[0].id(), "SubscriptionLost");
  }
  if (row.extended) {
    EXPECT_EQ(server.findClient(7)->lastActivity, row.secondCheck);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ClientTimeOutEdges,
    ::testing::Values(EdgeRow{"silent exactly 6000 ms", 103500, 106000, false, false},
                      EdgeRow{"silent 5999 ms", 103500, 105999, true, false},
                      EdgeRow{"checked exactly 3000 ms apart", 104000, 107000, true, true},
                      EdgeRow{"checked 2999 ms apart, silent 6999 ms", 104000, 106999, false, false}),
    [](const ::testing::TestParamInfo<EdgeRow>& row) {
      std::string name = row.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST_F(ClientTimeOutTest, ExpiryFollowsEachClientsOwnActivity) {
  subscribe(7);
  subscribe(8);
  subscribe(9);
  for (int64_t t = 101500; t <= 110500; t += 1500) {
    now() = t;
    Deziv::NetworkRecordHeader keepAlive{ServerRecord::kKeepAlive, 16, 8, kServerId};
    receive(keepAlive);
    if (t == 104500) sendMessage(9, "Unsubscribe");
    server.idle();
  }
  ASSERT_EQ(server.clientCount(), 1);
  EXPECT_EQ(server.clientAt(0)->clientId, 8u);
  EXPECT_EQ(files.ended, (std::vector<std::pair<int32_t, int32_t>>{{9, 0}, {7, 1}}));
}

TEST_F(ClientTimeOutTest, AnEmptyTableRestartsTheCheckClock) {
  subscribe(7);
  now() = 101500;
  server.idle();
  sendMessage(7, "Unsubscribe");
  now() = 102000;  // only 500 ms after the last check, but that check is forgotten
  subscribe(8);
  now() = 130000;
  server.idle();   // the first check again: no starvation, the client expires
  EXPECT_EQ(server.clientCount(), 0);
  EXPECT_FALSE(logged("Extending client time out"));
}

}  // namespace
}  // namespace servertest
