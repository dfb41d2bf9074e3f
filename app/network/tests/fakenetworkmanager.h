// A network manager for the tests of the listener and the presentation: it
// records what it was asked, fills server information from a table the test
// sets, and calls nothing by itself; the test plays the library's callbacks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "deziv/networkmanager.h"
#include "deziv/testing/nullnetworkmanager.h"

namespace Gearbay::NetworkTesting {

class FakeNetworkManager final : public Deziv::Testing::NullNetworkManager {
 public:
  struct Info {
    int32_t serverContext = Deziv::ServerInfoRecord::kThisProcess;
    std::string hostAddress = "127.0.0.1";
    std::string hostName = "studio";
    uint16_t port = 0;
    int32_t flags = 0;
    // Damage the library could hand back: a size other than asked for, a
    // host name that fills its field without a terminator.
    int32_t sizeOverride = 0;
    bool unterminatedHostName = false;
  };

  int32_t handleRecord(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override { return 1; }
  int32_t startListening(int32_t) override {
    ++starts;
    return startResult;
  }
  void stopListening() override { ++stops; }
  int32_t addListener(Deziv::NetworkListenerInterface* listener) override {
    listeners.push_back(listener);
    return 0;
  }
  int32_t removeListener(Deziv::NetworkListenerInterface* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    return 0;
  }
  void idle() override { ++idles; }
  int pendingDescriptor() override { return descriptor; }
  int32_t getServerInfo(Deziv::ServerInfoRecord* record, int32_t serverId) override {
    if (record != nullptr && rawInfo.size() == sizeof(Deziv::ServerInfoRecord)) {
      std::memcpy(record, rawInfo.data(), rawInfo.size());
      return Deziv::kOk;
    }
    auto found = servers.find(serverId);
    if (record == nullptr || found == servers.end()) {
      return Deziv::kUnknownIdentifier;
    }
    const Info& info = found->second;
    record->serverContext = info.serverContext;
    std::strncpy(record->hostAddress, info.hostAddress.c_str(), sizeof(record->hostAddress) - 1);
    if (info.unterminatedHostName) {
      std::memset(record->hostName, 'h', sizeof(record->hostName));
    } else {
      std::strncpy(record->hostName, info.hostName.c_str(), sizeof(record->hostName) - 1);
    }
    record->port = info.port;
    record->flags = info.flags;
    if (info.sizeOverride != 0) {
      record->size = info.sizeOverride;
    }
    return Deziv::kOk;
  }
  void rescan(int32_t mode) override { rescans.push_back(mode); }
  int32_t addErrorListener(Deziv::NetworkErrorListenerInterface* listener) override {
    errorListeners.push_back(listener);
    return 0;
  }
  int32_t removeErrorListener(Deziv::NetworkErrorListenerInterface* listener) override {
    errorListeners.erase(std::remove(errorListeners.begin(), errorListeners.end(), listener), errorListeners.end());
    return 0;
  }
  void simulateErrors() override { ++simulatedErrors; }

  std::map<int32_t, Info> servers;
  // When set: the bytes every information request gets, whatever the server.
  std::vector<uint8_t> rawInfo;
  std::vector<Deziv::NetworkListenerInterface*> listeners;
  std::vector<Deziv::NetworkErrorListenerInterface*> errorListeners;
  std::vector<int32_t> rescans;
  int32_t startResult = 0;
  int starts = 0;
  int stops = 0;
  int idles = 0;
  int descriptor = -1;
  int simulatedErrors = 0;
};

// A server record as a publisher fills it.
struct ServerRecordTexts {
  std::string name = "Halbrin LTX/1.2.0";
  std::string category = "AUD";
  std::string classId = "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}";
  std::string deviceId = "amp-1";
  int32_t flags = 0x102;

  Deziv::LocalServerRecord record() const {
    Deziv::LocalServerRecord made;
    made.name = name.c_str();
    made.category = category.c_str();
    made.classId = classId.c_str();
    made.deviceId = deviceId.c_str();
    made.flags = flags;
    return made;
  }
};

}  // namespace Gearbay::NetworkTesting
