// A message amplifier's server over the fake network managers, on a virtual
// clock, with the test tree and its log lines, for the server's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ampbridge/testing/fakenetwork.h"
#include "ampbridge/testing/servertesttree.h"
#include "core/data/coreattributes.h"
#include "core/data/coremessagebody.h"
#include "core/runtime/coretime.h"
#include "core/server/corvelmessagedeviceserver.h"
#include "core/server/serverrecords.h"

namespace servertest {

// Serves as the device and as its connection at once: connection() hands back this same object or
// null, so a test reads the flag and the counters on the device itself. The answers are public
// fields, so a test can change them between two messages.
class FakeDevice final : public DeviceServerDevice, public DeviceServerConnection {
 public:
  const char* deviceName() override { return name.c_str(); }
  const char* deviceIdentifier() override { return identifier.c_str(); }
  bool isAvailable() override { return available; }
  bool declinesStateSave() override { return declines; }
  DeviceServerConnection* connection() override { return hasConnection ? this : nullptr; }
  bool isActive() override { return active; }
  // The counter shows what the flag cannot: a second start of an already active connection leaves
  // active true but raises starts to 2.
  void start() override {
    active = true;
    ++starts;
  }
  void stop() override {
    active = false;
    ++stops;
  }

  // The slash and the colon are deliberate, as neither can stay in the state file's name.
  // StateFileTest::statePath() spells out the result, so the two must change together.
  std::string name = "Amp/One";
  std::string identifier = "12:34";
  bool available = true;
  bool declines = false;
  bool hasConnection = true;
  bool active = false;
  int starts = 0;
  int stops = 0;
};

class ServerFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kServerId = 42;

  // The clock and the log lines are statics that outlive a test, so they are reset here. The
  // members are built before SetUp runs, so the server's constructor and buildTestTree run before
  // these hooks are installed.
  void SetUp() override {
    now() = 100000;
    coreSetTimeSource([] { return now(); });
    lines().clear();
    ZUSetReportFunction([](const char* line) { lines().push_back(line); });
    server.setServerIdentifier(kServerId);
  }
  void TearDown() override {
    ZUSetReportFunction(nullptr);
    coreSetTimeSource(nullptr);
  }

  // Returned by reference so that a test moves the clock by assignment, as in now() = 103000. It
  // is static because the time source lambda captures nothing.
  static int64_t& now() {
    static int64_t value = 0;
    return value;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> value;
    return value;
  }
  static bool logged(const std::string& text) {
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // A body from a client, through the server's receive.
  int32_t sendMessage(int32_t client, CoreMessageAttributes& message, uint32_t code = kCoreBodyJson) {
    message.sender = client;
    message.receiver = kServerId;
    CoreEncodedMessageBody encoded;
    EXPECT_TRUE(encodeMessageBodyAs(encoded, message, code));
    Deziv::MessageBody body;
    // The sender stands in the message and in the header, and both must name the same client.
    // receive() gets only a reference to this header, so it has to stay the one inside body, next
    // to the data.
    body.header = {encoded.body.code, encoded.body.size, client, kServerId};
    body.data = encoded.body.data;
    body.dataSize = encoded.body.dataSize;
    return receive(body.header);
  }
  int32_t sendMessage(int32_t client, const char* id) {
    CoreMessageAttributes message;
    message.setString("id", id);
    return sendMessage(client, message);
  }
  void subscribe(int32_t client) { sendMessage(client, "Subscribe"); }

  int32_t receive(const Deziv::NetworkRecordHeader& record) {
    Deziv::NetworkConnection connection;
    // The client comes from the record, so connection and header agree on who is speaking.
    connection.clientId = record.sender;
    connection.serverId = kServerId;
    return server.receive(&connection, &record);
  }

  // A parameter record from a client, with the path in place.
  template <typename Record>
  static Record parameterRecord(uint32_t code, int32_t client, const char* path) {
    Record record{};
    record.head.header = {code, uint32_t(sizeof(Record)), client, kServerId};
    // The record starts zeroed and at most size minus one bytes are copied, so the path stays
    // terminated and a longer one is cut.
    std::strncpy(record.head.path, path, sizeof record.head.path - 1);
    return record;
  }

  FakeNetworkManager network;
  FakeFileTransferManager files;
  FakeDevice device;
  // Declared after the device and both managers because it is built from them and must be
  // destroyed before them. The tree comes last, as it is built into the server.
  CorvelMessageDeviceServer server{device, &network, &files};
  TestTree tree = buildTestTree(server);
};

}  // namespace servertest
