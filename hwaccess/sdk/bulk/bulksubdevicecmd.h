// The bulk command channel: request and response frames with an 8-byte
// header, matched by a one-byte id, over the bulk sub-device's pipes. Opening
// checks the protocol version and reads the largest command and response
// the device takes. Command payloads are opaque bytes to this class.
//
// Every call serialises on the command lock, so one command is in flight per
// device; the command lock is taken before the IN pipe's object lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "sdk/base/tlstatus.h"
#include "sdk/bulk/bulksubdevicebase.h"
#include "sdk/bulk/containeridsource.h"

namespace korsdk {

class BulkSubdeviceCmd : public BulkSubdeviceBase {
 public:
  BulkSubdeviceCmd();
  ~BulkSubdeviceCmd() override;

  // filterText: "GUID={...}\n" with the family's interface class.
  TLSTATUS OpenBulkCmdDevice(ContainerIdSource& containerIdSource, const char* filterText);
  void CloseBulkInterface();
  // The largest payloads (frame header excluded).
  TLSTATUS GetMaxCommandLength(uint32_t* length);
  TLSTATUS GetMaxResponseLength(uint32_t* length);
  // Sends one command and waits up to timeoutMs (1..30000) for its response;
  // the response payload goes to `response`, its length to *bytesReturned
  // (when given). Outputs are left untouched on failure.
  TLSTATUS ExecuteCommand(const uint8_t* command, uint32_t commandLength, uint8_t* response, uint32_t responseLength,
                          uint32_t* bytesReturned, uint32_t timeoutMs);

 private:
  TLSTATUS CheckProtocolVersion();
  TLSTATUS QueryProtocolVersion(uint8_t& major, uint8_t& minor);
  TLSTATUS QueryMaxLength(uint16_t direction, uint32_t& length);
  TLSTATUS ConfigureBulkPipes();
  TLSTATUS StartBulkPipes();
  TLSTATUS SendCommand(std::span<const uint8_t> command);
  TLSTATUS GetResponse(std::span<uint8_t> response, uint32_t timeoutMs, uint32_t& payloadLength);
  void CloseLocked();

  std::mutex commandLock_;
  bool started_ = false;
  // Survives closing and opening again, so a reply to a command sent before
  // a reopen never matches a new one.
  uint8_t lastUniqueId_ = 0;
  std::vector<uint8_t> commandBuffer_;
  uint32_t maxCommandLength_ = 0;
  uint32_t maxResponseLength_ = 0;
};

}  // namespace korsdk
