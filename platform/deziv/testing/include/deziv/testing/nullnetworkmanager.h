// A network manager that does nothing and answers success, for tests: a
// test's stand-in derives from it and overrides only the operations it
// records or plays, so each stand-in shows what it is about.
#pragma once

#include <cstdint>

#include "deziv/networkmanager.h"

namespace Deziv::Testing {

// Overriding the whole interface lets a derived class name only the operations its test is about.
// Nothing is stored and no callback is ever made, so a test that needs one must make it itself.
class NullNetworkManager : public NetworkManagerInterface {
 public:
  // The one status here that is not kOk: the caller is told that the record was not consumed.
  int32_t handleRecord(NetworkConnection*, const NetworkRecordHeader*) override { return kNotHandled; }
  int32_t startListening(int32_t) override { return kOk; }
  void stopListening() override {}
  int32_t start(int32_t, int32_t, int32_t) override { return kOk; }
  void setLocalName(const char*) override {}
  void configure(int32_t) override {}
  int32_t addListener(NetworkListenerInterface*) override { return kOk; }
  int32_t removeListener(NetworkListenerInterface*) override { return kOk; }
  // The identifier is not written, so the caller's variable keeps its starting value despite kOk.
  // A test that needs an identifier must override this.
  int32_t publish(uint32_t*, const void*, const LocalServerRecord*, int32_t, void*) override { return kOk; }
  int32_t withdraw(const void*) override { return kOk; }
  int32_t updateFlags(const void*, void*, const uint32_t*) override { return kOk; }
  int32_t reserved11() override { return kOk; }
  int32_t reserved12() override { return kOk; }
  int32_t reserved13() override { return kOk; }
  // As with publish, the identifier is left unwritten.
  int32_t addReceiver(int32_t*, NetworkMessageReceiverInterface*) override { return kOk; }
  int32_t removeReceiver(int32_t) override { return kOk; }
  int32_t send(const NetworkRecordHeader*, int32_t) override { return kOk; }
  int32_t reserved17() override { return kOk; }
  int32_t reserved18() override { return kOk; }
  void idle() override {}
  // Reports success without filling the record; the caller reads back whatever it held before.
  int32_t getServerInfo(ServerInfoRecord*, int32_t) override { return kOk; }
  int32_t reserved21() override { return kOk; }
  int32_t reserved22() override { return kOk; }
  int32_t reserved23() override { return kOk; }
  void rescan(int32_t) override {}
  int32_t reserved25() override { return kOk; }
  int32_t addErrorListener(NetworkErrorListenerInterface*) override { return kOk; }
  int32_t removeErrorListener(NetworkErrorListenerInterface*) override { return kOk; }
  void simulateErrors() override {}
  int32_t reserved29() override { return kOk; }
  int32_t reserved30() override { return kOk; }
  // An answer rather than a status: 0 means that the identifier is not a network client.
  int32_t isNetworkClient(int32_t) override { return 0; }
  // No descriptor exists. poll() ignores negative descriptors, so a loop that polls this one sees
  // no events from it.
  int pendingDescriptor() override { return -1; }

 protected:
  // Protected, so this class cannot be created on its own or deleted through a pointer to it; only
  // derived classes can be.
  ~NullNetworkManager() = default;
};

}  // namespace Deziv::Testing
