// The test family's cascading server met through the network library by a
// client, as the application's cascading handler meets it: "QuerySlave" in
// any body code gets "UpdateSlave" naming the master, from the server's
// identifier to the asker.
#include <gtest/gtest.h>

#include "deviceclient/deviceclient.h"
#include "deziv/networkmanager.h"
#include "hostinterfaces/hostdeviceinterface.h"
#include "testfamily/testfamilycontrol.h"

namespace {

using DeviceClient::Client;
using Deziv::MessageBody;

constexpr const char* kMasterClass = "{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}";

// Sets up one cascading device, publishes its server and points a client at it. The device belongs
// to the test family's shared state, which is reset before and after each test so that counters
// start afresh.
class CascadeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestFamilyReset();
    TestFamily::DeviceSpec spec;
    spec.deviceId = "slave-1";
    spec.servesCascading = true;
    spec.masterClassId = kMasterClass;
    spec.masterDeviceId = "master-1";
    device_ = TestFamilyAddDevice(0, &spec);
    Deziv::LocalServerRecord record;
    record.name = "Slave";
    record.category = "AUD";
    record.classId = spec.classId;
    record.deviceId = spec.deviceId;
    key_ = TestFamilyServerKey(device_);
    ASSERT_NE(key_, nullptr);
    uint32_t id = 0;
    ASSERT_EQ(ZUGetNetworkManager()->publish(&id, key_, &record, 1, nullptr), Deziv::kOk);
    // The server is told the identifier it was published under; the tests expect that number as
    // the sender of its answers.
    static_cast<Gearbay::Host::HostDeviceInterface*>(TestFamilyHostDevice(device_))->setServerId(id);
    serverId_ = int32_t(id);
    client_.setServer(serverId_);
  }

  void TearDown() override {
    // The server is withdrawn before the reset, so the library no longer holds the key when the
    // family drops its devices. The pump in between clears what is still waiting.
    ZUGetNetworkManager()->withdraw(key_);
    DeviceClient::pumpNetwork();
    TestFamilyReset();
  }

  int device_ = -1;
  void* key_ = nullptr;
  int32_t serverId_ = 0;
  Client client_;
};

TEST_F(CascadeServerTest, AnswersQuerySlaveInEveryBodyCodeFromItsIdentifierToTheAsker) {
  for (uint32_t code : {MessageBody::kJson, MessageBody::kUbjson, MessageBody::kCompressedJson,
                        MessageBody::kCompressedUbjson}) {
    SCOPED_TRACE(DeviceClient::codeText(code));
    // Cleared for each code, so the single answer counted below belongs to this round and not to
    // an earlier one.
    client_.clearTranscript();
    TestFamilySetAnswerCode(device_, code);
    ASSERT_EQ(client_.sendMessage({{"id", "QuerySlave"}}, code), Deziv::kOk);
    DeviceClient::pumpNetwork();
    auto answers = client_.receivedMessages("UpdateSlave");
    ASSERT_EQ(answers.size(), 1u) << client_.transcriptText();
    EXPECT_EQ(answers[0].code, code);
    EXPECT_EQ(answers[0].sender, serverId_);
    EXPECT_EQ(answers[0].receiver, client_.id());
    EXPECT_EQ(answers[0].message["classId"], kMasterClass);
    EXPECT_EQ(answers[0].message["persistentId"], "master-1");
  }
  // The counters run on through the loop: four codes, one query each.
  EXPECT_EQ(TestFamilyServerCounters(device_).queries, 4);
  EXPECT_EQ(TestFamilyServerCounters(device_).lastQuerySender, client_.id());
}

// Five things are sent and one is answered. The query counts as a query and the "UpdateSlave" as
// an update; "Something" and the body that does not inflate make two other messages, and the
// keep-alive is the one other record.
TEST_F(CascadeServerTest, NamesNoMasterOnceClearedAndTakesOtherTrafficWithoutAnswering) {
  TestFamilySetMaster(device_, "", "");
  client_.sendMessage({{"id", "QuerySlave"}});
  client_.sendMessage({{"id", "UpdateSlave"}, {"classId", kMasterClass}, {"persistentId", "x"}});
  client_.sendMessage({{"id", "Something"}});
  client_.sendBodyData(MessageBody::kCompressedJson, {1, 2, 3});
  client_.sendKeepAlive();
  DeviceClient::pumpNetwork();
  auto answers = client_.receivedMessages("UpdateSlave");
  ASSERT_EQ(answers.size(), 1u) << client_.transcriptText();
  EXPECT_EQ(answers[0].message["persistentId"], "");
  // Counts entries of every kind, so an answer under another id would show as well.
  EXPECT_EQ(client_.received().size(), 1u) << client_.transcriptText();
  TestFamily::ServerCounters counters = TestFamilyServerCounters(device_);
  EXPECT_EQ(counters.queries, 1);
  EXPECT_EQ(counters.updates, 1);
  EXPECT_EQ(counters.otherMessages, 2);
  EXPECT_EQ(counters.otherRecords, 1);
}

TEST_F(CascadeServerTest, AWithdrawnServerGetsNothingMore) {
  ZUGetNetworkManager()->withdraw(key_);
  // The send itself reports the failure, and the counter shows that the query did not get through.
  // TearDown withdraws the same key once more after this.
  EXPECT_NE(client_.sendMessage({{"id", "QuerySlave"}}), Deziv::kOk);
  DeviceClient::pumpNetwork();
  EXPECT_TRUE(client_.received().empty()) << client_.transcriptText();
  EXPECT_EQ(TestFamilyServerCounters(device_).queries, 0);
}

}  // namespace
