// The device server of the hardware-access plug-in on a tree of 1,000
// parameters (ten components of floats with curves, integers, texts and
// lists): a full synchronisation to one client beside encoding the same
// document, already built as a tree, with the body codec alone ('ZM' both);
// and 10,000 'PV' records from a client beside setting the same values
// straight on the tree, so the ratio shows what checking and routing a
// record costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ampbridge/testing/fakenetwork.h"
#include "ampbridge/testing/servertesttree.h"
#include "core/data/coreattributes.h"
#include "core/data/coremessagebody.h"
#include "core/server/corvelmessagedeviceserver.h"
#include "core/server/serverpaths.h"
#include "core/server/serverrecords.h"

namespace {

using namespace servertest;

// A stub device, a fake network and a fake file manager carry a real server, which is filled once
// and shared by the four benchmarks through sample(). Building the sample also subscribes client
// 7, and the message sent in answer is decoded into the document that the codec benchmark encodes.
// The two parameter benchmarks go through the same prepared records, one by way of the server's
// receive, the other by looking up each path and setting the value itself. They change the tree
// that synchronize works on, while the decoded document stays as it was.
struct Device final : DeviceServerDevice {
  const char* deviceName() override { return "Bench"; }
  const char* deviceIdentifier() override { return "1"; }
  bool isAvailable() override { return true; }
  bool declinesStateSave() override { return true; }
  DeviceServerConnection* connection() override { return nullptr; }
};

constexpr int kComponents = 10;
constexpr int kParametersPerComponent = 100;
constexpr int kRecords = 10000;

// The server is declared after the device, network and files it is given, so they exist before it
// and are destroyed after it.
struct ServerSample {
  FakeNetworkManager network;
  FakeFileTransferManager files;
  Device device;
  CorvelMessageDeviceServer server{device, &network, &files};
  // A deque does not move its elements on push_back, so the name pointers handed to earlier
  // parameters stay valid as more are added.
  std::deque<std::string> names;
  std::vector<std::string> floatPaths;
  CoreMessageAttributes document;  // what a synchronisation carries
  std::vector<ServerRecord::ParameterValue> records;

  ServerSample() {
    // Static because list parameters receive its address, which has to outlive this constructor.
    static const std::vector<std::string> table{"Off", "Room", "Hall", "Plate", "Spring", "Shimmer"};
    for (int c = 0; c < kComponents; ++c) {
      auto* component = new DeviceServerComponent("channel" + std::to_string(c));
      for (int p = 0; p < kParametersPerComponent; ++p) {
        names.push_back("parameter" + std::to_string(p));
        const char* name = names.back().c_str();
        uint32_t flags = kSaved | kPublished;
        CoreParameter* parameter;
        // Of each 100 parameters 40 are floats and 20 each integers, texts and lists, which gives
        // 400 float paths over the ten components.
        switch (p % 5) {
          case 0:
          case 1: {
            auto* curve = new CurveParameter(CoreParameter::kFloat, name, flags);
            curve->real = p * 0.01;
            curve->unit = "dB";
            parameter = curve;
            floatPaths.push_back(std::string(component->name()) + "/" + name);
            break;
          }
          case 2: {
            auto* integer = new TestParameter(CoreParameter::kInteger, name, flags);
            integer->integer = p;
            parameter = integer;
            break;
          }
          case 3: {
            auto* text = new TestParameter(CoreParameter::kString, name, flags);
            text->text = "Preset " + std::to_string(p);
            parameter = text;
            break;
          }
          default:
            // Parameters 4, 14, 24 and so on carry their own four entries; 9, 19, 29 and so on
            // point to the shared table.
            parameter = p % 10 == 4 ? new ListParameter(name, flags, {"Clean", "Crunch", "Lead", "Bass"})
                                    : new ListParameter(name, flags, {}, &table, int32_t(table.size()));
            break;
        }
        component->addParameter(parameter);
      }
      server.addChild(component);
    }
    server.setServerIdentifier(1);
    CoreMessageAttributes subscribe;
    subscribe.setString("id", "Subscribe");
    subscribe.sender = 7;
    server.handleMessage(subscribe);
    // The subscription must already have produced a message, as the first one is taken unchecked.
    // Keeping is switched off only after that.
    network.take()[0].decode(document);
    network.keep = false;

    records.resize(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      ServerRecord::ParameterValue& record = records[std::size_t(i)];
      // Clears the whole record, including the path bytes behind the terminator, so it has to come
      // before the header is filled in.
      std::memset(&record, 0, sizeof record);
      record.head.header = {ServerRecord::kParameterValue, sizeof record, 7, 1};
      // Record 400 starts again at the first path, so each path occurs 25 times. As 400 is a
      // multiple of 100, a path gets the same value each time: path 137 always gets 0.37.
      const std::string& path = floatPaths[std::size_t(i) % floatPaths.size()];
      // The terminator is copied too, and the field must have room for it: the longest path, such
      // as channel9/parameter96, takes 21 bytes.
      std::memcpy(record.head.path, path.c_str(), path.size() + 1);
      record.value = float(i % 100) * 0.01f;
    }
  }
};

ServerSample& sample() {
  static ServerSample instance;
  return instance;
}

void synchronizeWithServer(benchmark::State& state) {
  ServerSample& s = sample();
  // Looked up once outside the loop; it relies on the subscription made while the sample was
  // built.
  const DeviceServerClient* client = s.server.findClient(7);
  for (auto _ : state) s.server.synchronize(client);
}

void encodeWithCodec(benchmark::State& state) {
  ServerSample& s = sample();
  for (auto _ : state) {
    CoreEncodedMessageBody body;
    benchmark::DoNotOptimize(encodeMessageBodyAs(body, s.document, kCoreBodyCompressedJson));
  }
}

void parameterRecordsToServer(benchmark::State& state) {
  ServerSample& s = sample();
  Deziv::NetworkConnection connection;
  for (auto _ : state)
    for (const ServerRecord::ParameterValue& record : s.records) s.server.receive(&connection, &record.head.header);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void parameterValuesOnTree(benchmark::State& state) {
  ServerSample& s = sample();
  for (auto _ : state) {
    for (const ServerRecord::ParameterValue& record : s.records) {
      std::string_view path = record.head.path;
      // The last slash splits the path: channel3/parameter40 gives the component channel3 and the
      // parameter parameter40.
      std::size_t slash = path.rfind('/');
      CoreComponent* component = resolveComponentPath(s.server, path.substr(0, slash));
      std::string name(path.substr(slash + 1));
      // Neither lookup is checked for null, which relies on the paths having been collected from
      // this same tree.
      component->findParameter(name.c_str())->setValue(record.value, true);
    }
  }
  // Counts 10,000 records per pass, as the server variant does, so the two item rates compare
  // directly.
  state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

BENCHMARK(synchronizeWithServer)->Unit(benchmark::kMicrosecond);
BENCHMARK(encodeWithCodec)->Unit(benchmark::kMicrosecond);
BENCHMARK(parameterRecordsToServer)->Unit(benchmark::kMicrosecond);
BENCHMARK(parameterValuesOnTree)->Unit(benchmark::kMicrosecond);
