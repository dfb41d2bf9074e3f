// Records and message bodies that a client sends to a device server of the
// hardware-access plug-in, over a tree of every parameter type. The first
// byte picks the record code (every code the server knows and one it does
// not), the second the sender (a subscribed client or a stranger) and how
// much of the record its size claims; the rest is the record behind its
// header, or a body's data. Each input also runs the client time-outs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ampbridge/testing/fakenetwork.h"
#include "ampbridge/testing/servertesttree.h"
#include "core/data/coreattributes.h"
#include "core/data/coremessagebody.h"
#include "core/runtime/coretime.h"
#include "core/server/corvelmessagedeviceserver.h"
#include "core/server/serverrecords.h"

namespace {

const uint32_t kCodes[] = {
    ServerRecord::kParameterValue, ServerRecord::kParameterRange, ServerRecord::kParameterList,
    ServerRecord::kParameterInteger, ServerRecord::kParameterString, ServerRecord::kParameterStep,
    ServerRecord::kParameterEdit,  ServerRecord::kParameterMode,  ServerRecord::kKeepAlive,
    ServerRecord::kFileAnswer,     ServerRecord::kFileData,       ServerRecord::kFileStatus,
    ServerRecord::kFileRequest,    ServerRecord::kRemoteCommand,  ServerRecord::kMachineInfo,
    ServerRecord::kTimeCheck,      kCoreBodyJson,                 kCoreBodyUbjson,
    kCoreBodyCompressedJson,       kCoreBodyCompressedUbjson,     ServerRecord::code("XX"),
};
constexpr std::size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];
constexpr int32_t kServerId = 42;
constexpr int32_t kClient = 7;

int64_t virtualNow = 1000000;

struct Device final : DeviceServerDevice {
  const char* deviceName() override { return "Fuzz"; }
  const char* deviceIdentifier() override { return "1"; }
  bool isAvailable() override { return true; }
  bool declinesStateSave() override { return true; }
  DeviceServerConnection* connection() override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  coreSetTimeSource([] { return virtualNow; });
  servertest::FakeNetworkManager network;
  servertest::FakeFileTransferManager files;
  Device device;
  CorvelMessageDeviceServer server(device, &network, &files);
  server.setServerIdentifier(kServerId);
  servertest::buildTestTree(server);
  CoreMessageAttributes subscribe;
  subscribe.setString("id", "Subscribe");
  subscribe.sender = kClient;
  server.handleMessage(subscribe);

  uint32_t code = kCodes[data[0] % kCodeCount];
  int32_t sender = (data[1] & 1) ? kClient : 8;
  bool shortClaim = (data[1] & 2) != 0;  // the size claims less than there is
  const uint8_t* payload = data + 2;
  std::size_t payloadSize = size - 2;
  Deziv::NetworkConnection connection;
  connection.clientId = sender;
  connection.serverId = kServerId;

  if (Deziv::MessageBody::isBodyCode(code)) {
    Deziv::MessageBody body;
    body.header = {code, shortClaim ? 16u : uint32_t(sizeof body), sender, kServerId};
    body.data = payloadSize ? payload : nullptr;
    body.dataSize = int32_t(payloadSize);
    server.receive(&connection, &body.header);
  } else {
    // Records arrive 8-byte aligned, as the network library copies them.
    std::size_t total = sizeof(Deziv::NetworkRecordHeader) + payloadSize;
    std::vector<uint64_t> buffer((total + 7) / 8, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    std::memcpy(bytes + sizeof(Deziv::NetworkRecordHeader), payload, payloadSize);
    uint32_t claimed = uint32_t(total);
    if (shortClaim && payloadSize > 0) claimed = uint32_t(sizeof(Deziv::NetworkRecordHeader) + payload[0] % payloadSize);
    Deziv::NetworkRecordHeader header{code, claimed, sender, kServerId};
    std::memcpy(bytes, &header, sizeof header);
    server.receive(&connection, reinterpret_cast<const Deziv::NetworkRecordHeader*>(bytes));
  }
  virtualNow += 7000;
  server.idle();
  virtualNow += 7000;
  server.idle();
  coreSetTimeSource(nullptr);
  return 0;
}
