// The network server of a test device that can be cascaded: it answers
// "QuerySlave" with "UpdateSlave" naming the master it was given (by class
// and device identifier; none given: no master), in the body code it was
// given, and counts what reached it. The host calls it inside the network
// library's idle work on the main thread; the control face sets it from the
// test's thread, hence the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "deziv/interfaces.h"
#include "testfamily/testfamilycontrol.h"

namespace TestFamily {

class CascadeServer final : public Deziv::NetworkServerInterface {
 public:
  // Reads the device's identifier when it answers; registers with the library.
  explicit CascadeServer(const std::atomic<uint32_t>& serverId);
  ~CascadeServer();
  CascadeServer(const CascadeServer&) = delete;
  CascadeServer& operator=(const CascadeServer&) = delete;

  void setMaster(const char* classId, const char* deviceId);
  void setAnswerCode(uint32_t code);
  ServerCounters counters() const;

  int32_t receive(Deziv::NetworkConnection* connection, const Deziv::NetworkRecordHeader* record) override;
  void destroy() override {}  // owned by its device
  int64_t clockMilliseconds() override { return 0; }
  int32_t handleMI(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override { return 0; }
  int32_t handleTC(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override { return 0; }
  int32_t handleFileRequest(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override { return 0; }
  int32_t handleBO(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override { return 0; }
  int32_t handleMessage(Deziv::NetworkConnection* connection, const Deziv::MessageBody* body) override;
  int32_t handleParameter(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override { return 0; }
  void synchronizeAll() override {}
  void subscriptionLost(Deziv::NetworkClientRecord*) override {}
  void clientsChanged() override {}
  void afterRecord(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override {}

 private:
  void answerQuery(int32_t to);

  const std::atomic<uint32_t>& serverId_;
  mutable std::mutex mutex_;
  std::string masterClassId_, masterDeviceId_;
  uint32_t answerCode_ = Deziv::MessageBody::kJson;
  ServerCounters counters_{};
};

}  // namespace TestFamily
