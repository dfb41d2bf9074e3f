/*
 * Exchanges one command frame for one response frame at a time over the pipes of the bulk
 * sub-device. Opening runs from the base class's open through the version check and the length
 * queries, both control transfers, to configuring and then starting the pipes. ExecuteCommand then
 * drops old replies, has SendCommand frame and write the command, and has GetResponse take
 * transfers from the IN pipe until one settles the command. commandLock_ is held through all of
 * that, since commandBuffer_ and lastUniqueId_ belong to the command in progress.
 */
#include "sdk/bulk/bulksubdevicecmd.h"

#include <new>

#include "sdk/base/sdkclock.h"
#include "sdk/base/trace.h"
#include "sdk/bulk/bulkcommandframe.h"
#include "sdk/bulk/bulkcommandwire.h"
#include "sdk/bulk/statustext.h"

namespace korsdk {

namespace {
constexpr const char* kOpenName = "korsdk::BulkSubdeviceCmd::OpenBulkCmdDevice";
constexpr const char* kCheckVersionName = "korsdk::BulkSubdeviceCmd::CheckProtocolVersion";
constexpr const char* kQueryVersionName = "korsdk::BulkSubdeviceCmd::QueryProtocolVersion";
constexpr const char* kQueryMaxLengthName = "korsdk::BulkSubdeviceCmd::QueryMaxLength";
constexpr const char* kConfigureName = "korsdk::BulkSubdeviceCmd::ConfigureBulkPipes";
constexpr const char* kStartName = "korsdk::BulkSubdeviceCmd::StartBulkPipes";
constexpr const char* kExecuteName = "korsdk::BulkSubdeviceCmd::ExecuteCommand";
constexpr const char* kSendName = "korsdk::BulkSubdeviceCmd::SendCommand";
constexpr const char* kGetResponseName = "korsdk::BulkSubdeviceCmd::GetResponse";
constexpr const char* kGetMaxName = "korsdk::BulkSubdeviceCmd::GetMaxLength";
}  // namespace

BulkSubdeviceCmd::BulkSubdeviceCmd() = default;

// Closes while this class's members still exist; the base destructor runs after commandLock_ is
// gone. Taking the lock waits for a command still running.
BulkSubdeviceCmd::~BulkSubdeviceCmd() {
  std::lock_guard command(commandLock_);
  CloseLocked();
}

TLSTATUS BulkSubdeviceCmd::OpenBulkCmdDevice(ContainerIdSource& containerIdSource, const char* filterText) {
  std::lock_guard command(commandLock_);
  if (started_) {
    trace(globalTrace(), kTraceError, kOpenName, "already started");
    return TLSTATUS_ALREADY_DONE;
  }
  // A failed base open has already cleaned up after itself, or was refused because the sub-device
  // is open, so nothing is undone here. The later failures must call CloseLocked.
  TLSTATUS status = OpenBulkSubdevice(containerIdSource, filterText);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kOpenName, "OpenBulkSubdevice failed, st={}", StatusText(status));
    return status;
  }
  // Needs the claimed interface but no pipe, so an incompatible device is turned away before any
  // pipe is opened.
  status = CheckProtocolVersion();
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kOpenName, "CheckProtocolVersion failed, st={}", StatusText(status));
    CloseLocked();
    return status;
  }
  status = ConfigureBulkPipes();
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kOpenName, "ConfigureBulkPipes failed, st={}", StatusText(status));
    CloseLocked();
    return status;
  }
  status = StartBulkPipes();
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kOpenName, "StartBulkPipes failed, st={}", StatusText(status));
    CloseLocked();
    return status;
  }
  started_ = true;
  return TLSTATUS_SUCCESS;
}

// Does not interrupt a running command: the lock is free only once that command has its reply,
// fails or times out.
void BulkSubdeviceCmd::CloseBulkInterface() {
  std::lock_guard command(commandLock_);
  CloseLocked();
}

// The caller holds commandLock_. The mutex is not recursive, so the failure paths of
// OpenBulkCmdDevice use this and not CloseBulkInterface. lastUniqueId_ is left alone on purpose.
void BulkSubdeviceCmd::CloseLocked() {
  CloseBulkSubdevice();
  started_ = false;
  maxCommandLength_ = 0;
  maxResponseLength_ = 0;
}

// The stored maximum counts the whole frame, so a device maximum of 512 with the 8-byte header
// leaves 504 for the payload. While the channel is closed the stored value is 0 and the
// subtraction would wrap round, which the started_ check prevents.
TLSTATUS BulkSubdeviceCmd::GetMaxCommandLength(uint32_t* length) {
  std::lock_guard command(commandLock_);
  if (!started_) {
    trace(globalTrace(), kTraceError, kGetMaxName, "not started");
    return TLSTATUS_NOT_OPENED;
  }
  if (length == nullptr) {
    return TLSTATUS_INVALID_PARAMETER;
  }
  *length = maxCommandLength_ - bulkwire::kHeaderSize;
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkSubdeviceCmd::GetMaxResponseLength(uint32_t* length) {
  std::lock_guard command(commandLock_);
  if (!started_) {
    trace(globalTrace(), kTraceError, kGetMaxName, "not started");
    return TLSTATUS_NOT_OPENED;
  }
  // Checked after started_, so a null pointer on a closed channel gives TLSTATUS_NOT_OPENED.
  if (length == nullptr) {
    return TLSTATUS_INVALID_PARAMETER;
  }
  *length = maxResponseLength_ - bulkwire::kHeaderSize;
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkSubdeviceCmd::CheckProtocolVersion() {
  uint8_t major = 0;
  uint8_t minor = 0;
  const TLSTATUS status = QueryProtocolVersion(major, minor);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kCheckVersionName, "QueryProtocolVersion() failed, st={}", StatusText(status));
    return status;
  }
  // Minor versions only add to what major version 1 means.
  if (major != bulkwire::kSupportedMajor) {
    trace(globalTrace(), kTraceError, kCheckVersionName, "protocol version {}.{} not compatible with {}.{}", major,
          minor, bulkwire::kSupportedMajor, bulkwire::kSupportedMinor);
    return TLSTATUS_VERSION_MISMATCH;
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkSubdeviceCmd::QueryProtocolVersion(uint8_t& major, uint8_t& minor) {
  if (!InterfaceOpen()) {
    trace(globalTrace(), kTraceError, kQueryVersionName, "not open");
    return TLSTATUS_NOT_OPENED;
  }
  // Being open is not enough: claiming is a separate step of the base class's open, and its
  // absence gets its own status.
  if (!InterfaceClaimed()) {
    trace(globalTrace(), kTraceError, kQueryVersionName, "not claimed");
    return TLSTATUS_NOT_POSSIBLE;
  }
  usbkit::UsbSetupPacket setup;
  setup.bmRequestType = bulkwire::kRequestType;
  setup.bRequest = bulkwire::kRequestProtocolVersion;
  setup.wValue = 0;
  // A request addressed to an interface carries the interface number in wIndex.
  setup.wIndex = InterfaceNumber();
  setup.wLength = bulkwire::kProtocolVersionLength;
  uint8_t reply[bulkwire::kProtocolVersionLength] = {};
  uint32_t transferred = 0;
  const usbkit::Status status = interface_->controlTransfer(setup, reply, bulkwire::kControlTimeoutMs, &transferred);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kQueryVersionName, "ClassOrVendorInRequest failed, st={}", StatusText(status));
    return status;
  }
  // A reply of the wrong size counts as version 0.0 and not as a transfer error; with a supported
  // major of 1, CheckProtocolVersion then answers TLSTATUS_VERSION_MISMATCH.
  if (transferred != bulkwire::kProtocolVersionLength) {
    trace(globalTrace(), kTraceError, kQueryVersionName, "unexpected bytesTransferred={}", transferred);
    major = 0;
    minor = 0;
    return TLSTATUS_SUCCESS;
  }
  major = reply[0];
  minor = reply[1];
  return TLSTATUS_SUCCESS;
}

// Asks for the largest frame in one direction, command or response as chosen by wValue. length is
// written only after the reply passes both checks.
TLSTATUS BulkSubdeviceCmd::QueryMaxLength(uint16_t direction, uint32_t& length) {
  if (!InterfaceOpen()) {
    trace(globalTrace(), kTraceError, kQueryMaxLengthName, "not open");
    return TLSTATUS_NOT_OPENED;
  }
  if (!InterfaceClaimed()) {
    trace(globalTrace(), kTraceError, kQueryMaxLengthName, "not claimed");
    return TLSTATUS_NOT_POSSIBLE;
  }
  usbkit::UsbSetupPacket setup;
  setup.bmRequestType = bulkwire::kRequestType;
  setup.bRequest = bulkwire::kRequestMaxLength;
  setup.wValue = direction;
  setup.wIndex = InterfaceNumber();
  setup.wLength = bulkwire::kMaxLengthLength;
  uint8_t reply[bulkwire::kMaxLengthLength] = {};
  uint32_t transferred = 0;
  const usbkit::Status status = interface_->controlTransfer(setup, reply, bulkwire::kControlTimeoutMs, &transferred);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kQueryMaxLengthName, "ClassOrVendorInRequest failed, st={}", StatusText(status));
    return status;
  }
  // Unlike the version query, a wrong size is an error here, because there is no usable length to
  // fall back on.
  if (transferred != bulkwire::kMaxLengthLength) {
    trace(globalTrace(), kTraceError, kQueryMaxLengthName, "unexpected bytesTransferred={}", transferred);
    return TLSTATUS_INVALID_LENGTH;
  }
  // The length arrives lowest byte first: 00 02 00 00 gives 2 << 8 = 512. The casts keep the
  // shifts unsigned, as a top byte of 0x80 would otherwise reach the sign bit of int.
  const uint32_t value = uint32_t(reply[0]) | (uint32_t(reply[1]) << 8) | (uint32_t(reply[2]) << 16) |
                         (uint32_t(reply[3]) << 24);
  // The device's number sizes commandBuffer_ and the pipes' transfers, so it is held within fixed
  // bounds, both ends allowed.
  if (value < bulkwire::kMinMaxLength || value > bulkwire::kMaxMaxLength) {
    trace(globalTrace(), kTraceError, kQueryMaxLengthName, "maxLength={} is invalid", value);
    return TLSTATUS_INVALID_LENGTH;
  }
  length = value;
  return TLSTATUS_SUCCESS;
}

// Both lengths are read before either is stored, so a failed query changes no member or pipe.
TLSTATUS BulkSubdeviceCmd::ConfigureBulkPipes() {
  uint32_t commandLength = 0;
  TLSTATUS status = QueryMaxLength(bulkwire::kMaxLengthCommand, commandLength);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kConfigureName, "QueryMaxLength(out) failed, st={}", StatusText(status));
    return status;
  }
  uint32_t responseLength = 0;
  status = QueryMaxLength(bulkwire::kMaxLengthResponse, responseLength);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kConfigureName, "QueryMaxLength(in) failed, st={}", StatusText(status));
    return status;
  }
  trace(globalTrace(), kTraceInfo, kConfigureName, "MaxCommandLength={} MaxResponseLength={} bytes", commandLength,
        responseLength);
  maxCommandLength_ = commandLength;
  maxResponseLength_ = responseLength;
  // These settings have to be in place before StartBulkPipes opens the pipes and starts the
  // reader.
  outPipe_.SetMaxTransferSize(commandLength);
  inPipe_.SetMaxTransferSize(responseLength);
  inPipe_.SetBufferCount(2);
  try {
    // Allocated once per open, and its size is the limit SendCommand checks against. Running out
    // of memory becomes a status, so OpenBulkCmdDevice can still close what it opened.
    commandBuffer_.assign(commandLength, 0);
  } catch (const std::bad_alloc&) {
    trace(globalTrace(), kTraceError, kConfigureName, "AllocateBuffer failed, st={}", StatusText(TLSTATUS_NO_MEMORY));
    return TLSTATUS_NO_MEMORY;
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkSubdeviceCmd::StartBulkPipes() {
  // The OUT pipe is opened but not started, since commands are written synchronously by the
  // calling thread.
  TLSTATUS status = outPipe_.OpenPipeImpl(interface_, outEndpoint_);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kStartName, "OpenPipeImpl failed, st={}", StatusText(status));
    trace(globalTrace(), kTraceError, kStartName, "OpenPipe(out) failed, err={}", StatusText(status));
    return status;
  }
  trace(globalTrace(), kTraceInfo, kStartName, "Pipe opened");
  // If this fails the OUT pipe stays open, and CloseLocked in OpenBulkCmdDevice closes it.
  status = inPipe_.OpenAndStartPipe(interface_, inEndpoint_);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kStartName, "StartPipe(in) failed, err={}", StatusText(status));
    return status;
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkSubdeviceCmd::ExecuteCommand(const uint8_t* command, uint32_t commandLength, uint8_t* response,
                                          uint32_t responseLength, uint32_t* bytesReturned, uint32_t timeoutMs) {
  // The arguments are checked before the lock is taken, so a bad call returns at once even while
  // another command is waiting.
  if (command == nullptr || commandLength == 0) {
    trace(globalTrace(), kTraceError, kExecuteName, "no command given");
    return TLSTATUS_INVALID_PARAMETER;
  }
  // A null response is allowed when its length is 0, for callers that expect no payload.
  if (responseLength > 0 && response == nullptr) {
    trace(globalTrace(), kTraceError, kExecuteName, "responseBuffer is null");
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Both limits are allowed; 0 is refused, so it cannot be used to mean no waiting or endless
  // waiting.
  if (timeoutMs < bulkwire::kMinTimeoutMs || timeoutMs > bulkwire::kMaxTimeoutMs) {
    trace(globalTrace(), kTraceError, kExecuteName, "timeoutInterval={} is invalid", timeoutMs);
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Time spent waiting for this lock is not counted in timeoutMs, which starts only in GetResponse
  // after the command has been written.
  std::lock_guard lock(commandLock_);
  if (!started_) {
    trace(globalTrace(), kTraceError, kExecuteName, "not started");
    return TLSTATUS_NOT_OPENED;
  }
  // A channel whose reader gave up answers nothing any more: say so now
  // rather than after every command's full time-out.
  const TLSTATUS failure = inPipe_.ReaderFailure();
  if (failure != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kExecuteName, "reading responses failed, st={}; close and open again",
          StatusText(failure));
    return failure;
  }
  // Drops replies left over from earlier commands, such as one that came after its time-out. It
  // has to precede the send, or it could throw away this command's own reply.
  inPipe_.DiscardReceived();
  TLSTATUS status = SendCommand({command, commandLength});
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kExecuteName, "SendCommand failed, st={}", StatusText(status));
    return status;
  }
  // Kept in a local so that *bytesReturned is written on success only.
  uint32_t payloadLength = 0;
  status = GetResponse({response, responseLength}, timeoutMs, payloadLength);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kExecuteName, "GetResponse failed, st={}", StatusText(status));
    return status;
  }
  if (bytesReturned != nullptr) {
    *bytesReturned = payloadLength;
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkSubdeviceCmd::SendCommand(std::span<const uint8_t> command) {
  // The header has to fit as well: with a 512-byte buffer a 504-byte command just passes, and 505
  // bytes would need 513 and are refused.
  if (command.size() + bulkwire::kHeaderSize > commandBuffer_.size()) {
    trace(globalTrace(), kTraceError, kSendName, "invalid commandLength={}", command.size());
    return TLSTATUS_INVALID_PARAMETER;
  }
  // The id moves on before the write, so a command repeated after a failed write does not go out
  // under the id of the failed one.
  lastUniqueId_ = NextUniqueId(lastUniqueId_);
  const size_t length = BuildCommandFrame(commandBuffer_, lastUniqueId_, command);
  // Sends only the bytes of this frame; the rest of the buffer may still hold an earlier, longer
  // command.
  const TLSTATUS status = outPipe_.WriteBulkDataSync({commandBuffer_.data(), length});
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kSendName, "WriteBulkDataSync failed, st={}", StatusText(status));
  }
  return status;
}

TLSTATUS BulkSubdeviceCmd::GetResponse(std::span<uint8_t> response, uint32_t timeoutMs, uint32_t& payloadLength) {
  SdkClock& clock = sdkClock();
  // The deadline is fixed once, so skipped transfers do not extend the wait: with 1000 ms allowed,
  // a stale reply after 400 ms leaves 600 ms for the right one.
  const int64_t deadline = sdkDeadlineAfter(clock.NowMs(), timeoutMs);
  for (;;) {
    ReceivedTransfer transfer;
    TLSTATUS status = inPipe_.TakeReceived(deadline, transfer);
    if (status == TLSTATUS_TIMEOUT) {
      trace(globalTrace(), kTraceError, kGetResponseName, "timed out after timeoutInterval={}", timeoutMs);
      return TLSTATUS_TIMEOUT;
    }
    if (status != TLSTATUS_SUCCESS) {
      // The pipe stopped or its reader gave up: no buffer will come.
      trace(globalTrace(), kTraceInfo, kGetResponseName, "no buffer available");
      return status;
    }
    status = ProcessResponse(transfer.bytes(), lastUniqueId_, response, payloadLength);
    // Released only after ProcessResponse has read the bytes, and before the next wait, so the
    // loop holds one transfer at most.
    transfer.Release();
    // Only this status means the transfer did not settle the command and another should be
    // awaited. Success and errors such as a damaged frame both end the wait.
    if (status != TLSTATUS_RETRY_REQUIRED) {
      return status;
    }
  }
}

}  // namespace korsdk
