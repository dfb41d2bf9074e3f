/*
 * Drives one DFU interface of a USB device through the USB kit. Opening turns an enumerator entry
 * into a claimed interface, finds the DFU descriptors in the configuration and caches the device
 * descriptor and strings, so the property and capability getters answer without bus traffic. The
 * class and vendor requests all pass through Transfer, which checks them and accepts only a
 * complete data stage; alternate settings and the reachability probe go to the kit directly. A
 * failed open ends in Close, and requests on a closed port return TLSTATUS_NOT_OPENED. No lock is
 * taken here, so callers must not overlap calls on one port.
 */
#include "sdk/dfu/port/dfudeviceportusbdfu.h"

#include <algorithm>
#include <vector>

#include <usbkit/usbkit.h>

#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"
#include "sdk/descriptors/usbdescriptorwire.h"
#include "sdk/dfu/port/dfuenumeratorportusbdfu.h"
#include "sdk/dfu/port/dfuvalues.h"

namespace tldfu {

namespace {

constexpr const char* kOpenName = "tldfu::DfuDevicePortUsbDfu::OpenPortDevice";
constexpr const char* kCacheName = "tldfu::DfuDevicePortUsbDfu::CacheInformation";
constexpr const char* kRunModeName = "tldfu::DfuDevicePortUsbDfu::GetCurrentRunMode";
constexpr const char* kPropertyName = "tldfu::DfuDevicePortUsbDfu::GetDevicePropertyUint";
constexpr const char* kStringName = "tldfu::DfuDevicePortUsbDfu::GetDevicePropertyString";
constexpr const char* kRebootName = "tldfu::DfuDevicePortUsbDfu::RebootDevice";
constexpr const char* kSelectName = "tldfu::DfuDevicePortUsbDfu::SelectTarget";
constexpr const char* kVendorInName = "tldfu::DfuDevicePortUsbDfu::InterfaceVendorInRequest";
constexpr const char* kVendorOutName = "tldfu::DfuDevicePortUsbDfu::InterfaceVendorOutRequest";

using korsdk::globalTrace;
using korsdk::kTraceError;
using korsdk::kTraceInfo;
using korsdk::kTraceWarning;

// Device descriptor fields.
constexpr size_t kIdVendor = 8;
// Byte offsets into the 18-byte device descriptor. The ids and the release number are 16-bit
// little-endian fields and lie two bytes apart, while the string indexes below take one byte each.
constexpr size_t kIdProduct = 10;
constexpr size_t kBcdDevice = 12;
constexpr size_t kIManufacturer = 14;
constexpr size_t kIProduct = 15;
constexpr size_t kISerialNumber = 16;

// Each char becomes one UTF-16 unit without any decoding, which suits ASCII text such as a GUID.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Bit 7 of bmRequestType gives the direction, set for device to host. Transfer uses it only to
// word its trace lines.
bool isIn(uint8_t requestType) { return (requestType & 0x80) != 0; }

}  // namespace

DfuDevicePortUsbDfu::~DfuDevicePortUsbDfu() { Close(); }

// Undoes an open in reverse order: claim, interface, device. Each pointer is cleared after its
// release, so this works on a half-open port, can run twice, and leaves the port ready for another
// open.
void DfuDevicePortUsbDfu::Close() {
  if (interface_ != nullptr) {
    // An open that failed at the claim gets here with an interface that was never claimed.
    if (interface_->isClaimed()) {
      interface_->releaseClaim();
    }
    interface_->release();
    interface_ = nullptr;
  }
  if (device_ != nullptr) {
    device_->release();
    device_ = nullptr;
  }
}

TLSTATUS DfuDevicePortUsbDfu::OpenPortDevice(const DfuEnumeratorPortInterface& enumerator, uint32_t deviceIndex,
                                             uint32_t /*flags*/) {
  // The device's identity is asked of the concrete USB enumerator, so any other implementation of
  // the interface is turned away here.
  const auto* usbEnumerator = dynamic_cast<const DfuEnumeratorPortUsbDfu*>(&enumerator);
  if (usbEnumerator == nullptr) {
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "invalid enumerator type");
    return TLSTATUS_INVALID_PARAMETER;
  }
  if (deviceIndex >= usbEnumerator->GetDeviceCount()) {
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "invalid deviceIndex {}", deviceIndex);
    return TLSTATUS_INVALID_INDEX;
  }
  usbkit::UsbInstanceId identity;
  TLSTATUS status = usbEnumerator->GetDeviceIdentity(deviceIndex, identity);
  if (status != TLSTATUS_SUCCESS) {
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "GetUsbDevInstanceId failed, st={:#x}", status);
    return status;
  }
  // This return and the ones above don't go through fail, because Close would shut the device that
  // is already open. A second open leaves the first one untouched.
  if (device_ != nullptr) {
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "Device already open");
    return TLSTATUS_ALREADY_OPEN;
  }
  // The number is narrowed to uint8_t below, where 256 would turn into interface 0.
  if (identity.interfaceNumber < 0 || identity.interfaceNumber >= 256) {
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "interfaceNumber={} is invalid", identity.interfaceNumber);
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Nothing half-open stays behind a failure: the next open starts clean.
  auto fail = [this](TLSTATUS failure) {
    Close();
    return failure;
  };
  status = UsbKitGet()->openDevice(identity.devicePath, &device_);
  if (status != usbkit::kOk) {
    // Cleared so that Close and the check for an open device never see a pointer from a failed
    // call.
    device_ = nullptr;
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "OpenUsbDevice failed, st={:#x}", status);
    return status;
  }
  instanceId_ = identity.instanceId;
  containerId_ = identity.containerId;
  interfaceNumber_ = static_cast<uint8_t>(identity.interfaceNumber);
  status = device_->openInterface(interfaceNumber_, &interface_);
  if (status != usbkit::kOk) {
    interface_ = nullptr;
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "OpenUsbInterface({}) failed, st={:#x}", interfaceNumber_,
                  status);
    return fail(status);
  }
  status = interface_->claim();
  if (status != usbkit::kOk) {
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "ClaimUsbInterface failed, st={:#x}", status);
    // Whatever the kit reported for the claim, the caller gets TLSTATUS_IN_USE. The kit's own
    // status appears only in the trace.
    return fail(TLSTATUS_IN_USE);
  }
  uint32_t length = 0;
  // The first call has no buffer and only asks for the length, so kBufferTooSmall is an expected
  // answer. Any other failure skips the second call and is reported by the check that follows.
  status = device_->getConfigurationDescriptor(nullptr, 0, &length);
  std::vector<uint8_t> configuration;
  if (status == usbkit::kBufferTooSmall || status == usbkit::kOk) {
    configuration.resize(length);
    status = device_->getConfigurationDescriptor(configuration.data(), length, &length);
    // Trims the vector if the second call returned fewer bytes. The minimum keeps it from growing,
    // which would append zeros that the parser would take for descriptor data.
    configuration.resize(std::min<size_t>(length, configuration.size()));
  }
  if (status != usbkit::kOk) {
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "GetConfigurationDescriptor failed, st={:#x}", status);
    return fail(status);
  }
  // Fills layout_, from which the run mode, the attributes, the transfer size and the detach
  // time-out are read later.
  status = FindDfuInterfaceLayout(configuration, interfaceNumber_, layout_);
  if (status != TLSTATUS_SUCCESS) {
    return fail(status);
  }
  // GetCurrentRunMode works out a mode only while this code is set, and otherwise reports an
  // unknown one.
  dfuVersionCode_ = kDfuVersionCode11;
  status = CacheInformation();
  if (status != TLSTATUS_SUCCESS) {
    korsdk::trace(globalTrace(), kTraceError, kOpenName, "CacheInformation failed, st={:#x}", status);
    return fail(status);
  }
  return TLSTATUS_SUCCESS;
}

// A missing device descriptor fails the open, because the ids come from it. A string that can't be
// read is only traced and stays empty, so a device with faulty strings can still be updated.
TLSTATUS DfuDevicePortUsbDfu::CacheInformation() {
  TLSTATUS status = device_->getDeviceDescriptor(deviceDescriptor_.data());
  if (status != usbkit::kOk) {
    korsdk::trace(globalTrace(), kTraceError, kCacheName, "GetDeviceDescriptor failed, st={:#x}", status);
    return status;
  }
  const std::span<const uint8_t> d = deviceDescriptor_;
  // Asked first so that the field reads and the call are spared when information isn't traced.
  if (globalTrace().writes(kTraceInfo)) {
    korsdk::trace(globalTrace(), kTraceInfo, kCacheName,
                  "Device Descriptor:\n   bcdUSB          {:#x}\n   bDeviceClass    {:#x}\n   bDeviceSubClass {:#x}\n"
                  "   bDeviceProtocol {:#x}\n   bMaxPacketSize0 {:#x}\n   idVendor        {:#x}\n"
                  "   idProduct       {:#x}\n   bcdDevice       {:#x}\n   iManufacturer   {:#x}\n"
                  "   iProduct        {:#x}\n   iSerialNumber   {:#x}\n   bNumConfigurations {:#x}",
                  korsdk::readLe16(d, 2), d[4], d[5], d[6], d[7], korsdk::readLe16(d, kIdVendor),
                  korsdk::readLe16(d, kIdProduct), korsdk::readLe16(d, kBcdDevice), d[kIManufacturer], d[kIProduct],
                  d[kISerialNumber], d[17]);
  }
  uint16_t language = 0;
  char16_t languages[128] = {};
  uint32_t items = 0;
  // String descriptor 0 holds the list of language ids, and the first one is used for all the
  // texts. If it can't be read, the strings are requested with language 0.
  if (device_->getStringDescriptor(0, 0, languages, 128, &items) == usbkit::kOk && items > 0) {
    language = static_cast<uint16_t>(languages[0]);
  }
  auto readString = [&](uint8_t index, std::u16string& text, const char* what) {
    // Cleared before anything can return, so a port opened again doesn't show the previous
    // device's text.
    text.clear();
    // Index 0 in a descriptor means that there is no such string. Requesting it would fetch the
    // language list instead.
    if (index == 0) {
      return;
    }
    char16_t buffer[128] = {};
    uint32_t count = 0;
    const TLSTATUS result = device_->getStringDescriptor(index, language, buffer, 128, &count);
    if (result != usbkit::kOk) {
      korsdk::trace(globalTrace(), kTraceWarning, kCacheName, "GetStringDescriptorString({}) failed, st={:#x}", what,
                    result);
      return;
    }
    // The count is capped at the size of the buffer, so the copy can't read past it whatever
    // length is reported.
    text.assign(buffer, std::min<uint32_t>(count, 128));
  };
  readString(d[kIManufacturer], manufacturer_, "manufacturer");
  readString(d[kIProduct], product_, "product");
  readString(d[kISerialNumber], serialNumber_, "serial");
  return TLSTATUS_SUCCESS;
}

// The speed is thrown away; what counts is whether the query succeeds. A closed port is not
// reachable.
bool DfuDevicePortUsbDfu::IsReachable() {
  usbkit::UsbSpeed speed = usbkit::UsbSpeed::kUnknown;
  return device_ != nullptr && device_->querySpeed(&speed) == usbkit::kOk;
}

bool DfuDevicePortUsbDfu::CanDownload() const {
  return (layout_.functionalDescriptor[dfuwire::kFunctionalAttributes] & dfuwire::kAttributeCanDnload) != 0;
}

bool DfuDevicePortUsbDfu::IsManifestationTolerant() const {
  return (layout_.functionalDescriptor[dfuwire::kFunctionalAttributes] & dfuwire::kAttributeManifestationTolerant) !=
         0;
}

uint16_t DfuDevicePortUsbDfu::TransferSize() const {
  // The field is little-endian, so the bytes 00 10 mean 4096.
  return korsdk::readLe16(layout_.functionalDescriptor, dfuwire::kFunctionalTransferSize);
}

// An unfamiliar protocol is not an error: the call succeeds with TLDfuRunMode_Unknown, so callers
// have to look at the mode as well as the status.
TLSTATUS DfuDevicePortUsbDfu::GetCurrentRunMode(uint32_t& runMode) const {
  if (dfuVersionCode_ != kDfuVersionCode11) {
    korsdk::trace(globalTrace(), kTraceWarning, kRunModeName, "unsupported DFU version {}, set run mode to unknown",
                  dfuVersionCode_);
    runMode = TLDfuRunMode_Unknown;
    return TLSTATUS_SUCCESS;
  }
  // DFU 1.1 tells the two modes apart by bInterfaceProtocol, 1 for the run-time interface and 2
  // for DFU mode. The value was read at open, so a reboot shows only after the device is opened
  // again.
  const uint8_t protocol = layout_.interfaceDescriptor[korsdk::usbwire::kInterfaceProtocol];
  if (protocol == dfuwire::kProtocolRuntime) {
    runMode = TLDfuRunMode_Application;
  } else if (protocol == dfuwire::kProtocolDfuMode) {
    runMode = TLDfuRunMode_Bootloader;
  } else {
    korsdk::trace(globalTrace(), kTraceWarning, kRunModeName, "unknown bInterfaceProtocol {:#X}, set run mode to unknown",
                  protocol);
    runMode = TLDfuRunMode_Unknown;
  }
  return TLSTATUS_SUCCESS;
}

// Answers from the descriptor cached at open. An unknown property leaves value unchanged.
TLSTATUS DfuDevicePortUsbDfu::GetDevicePropertyUint(uint32_t propertyId, uint32_t& value) const {
  switch (propertyId) {
    case TLDfuDeviceProperty_VendorId:
      value = korsdk::readLe16(deviceDescriptor_, kIdVendor);
      return TLSTATUS_SUCCESS;
    case TLDfuDeviceProperty_ProductId:
      value = korsdk::readLe16(deviceDescriptor_, kIdProduct);
      return TLSTATUS_SUCCESS;
    case TLDfuDeviceProperty_BcdDevice:
      value = korsdk::readLe16(deviceDescriptor_, kBcdDevice);
      return TLSTATUS_SUCCESS;
    default:
      korsdk::trace(globalTrace(), kTraceError, kPropertyName, "unknown propertyId {}", propertyId);
      return TLSTATUS_INVALID_PARAMETER;
  }
}

TLSTATUS DfuDevicePortUsbDfu::GetDevicePropertyString(uint32_t propertyId, char16_t* buffer,
                                                      uint32_t bufferMaxItems) const {
  std::u16string text;
  switch (propertyId) {
    case TLDfuDeviceProperty_UsbManufacturerString:
      text = manufacturer_;
      break;
    case TLDfuDeviceProperty_UsbProductString:
      text = product_;
      break;
    case TLDfuDeviceProperty_UsbSerialNumberString:
      text = serialNumber_;
      break;
    case TLDfuDeviceProperty_DeviceInstanceIdString:
      text = widen(instanceId_);
      break;
    case TLDfuDeviceProperty_PhysicalDeviceIdString:
      // A null container id leaves the text empty, which is reported below as not available
      // instead of as a GUID of zeros.
      if (!containerId_.isNull()) {
        // The extra zeroed item keeps the text terminated when it is turned into a string.
        char guid[usbkit::kGuidTextLength + 1] = {};
        UsbKitGet()->guidToText(containerId_, guid);
        text = widen(guid);
      }
      break;
    default:
      korsdk::trace(globalTrace(), kTraceError, kStringName, "unknown propertyId {}", propertyId);
      return TLSTATUS_INVALID_PARAMETER;
  }
  // Tested before the buffer, so a missing text gives TLSTATUS_NOT_AVAILABLE even when the buffer
  // is null or too small.
  if (text.empty()) {
    return TLSTATUS_NOT_AVAILABLE;
  }
  // Equal sizes are too small as well, since the NUL needs an item: a text of 7 units takes a
  // buffer of at least 8. Nothing is written in that case.
  if (buffer == nullptr || bufferMaxItems <= text.size()) {
    korsdk::trace(globalTrace(), kTraceError, kStringName, "stringBufferMaxItems {} too small", bufferMaxItems);
    return TLSTATUS_BUFFER_TOO_SMALL;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  return TLSTATUS_SUCCESS;
}

// Sends one control request to the claimed interface. The size of data becomes wLength and
// requestType decides whether data is sent or filled. The function name passed in makes the trace
// lines name the calling request.
TLSTATUS DfuDevicePortUsbDfu::Transfer(const char* function, uint8_t requestType, uint8_t request, uint16_t value,
                                       std::span<uint8_t> data, uint32_t timeoutMs) {
  const char* direction = isIn(requestType) ? "ClassOrVendorInRequest" : "ClassOrVendorOutRequest";
  if (interface_ == nullptr) {
    korsdk::trace(globalTrace(), kTraceError, function, "{} failed, st={:#x}", direction, TLSTATUS_NOT_OPENED);
    return TLSTATUS_NOT_OPENED;
  }
  if (data.size() > dfuwire::kMaxTransferLength) {
    korsdk::trace(globalTrace(), kTraceError, function, "invalid length {}", data.size());
    return TLSTATUS_INVALID_LENGTH;
  }
  // SetTimeouts takes any value, so a zero set there shows up here, as a failure of each request
  // that uses it.
  if (timeoutMs == 0) {
    korsdk::trace(globalTrace(), kTraceError, function, "invalid timeout 0");
    return TLSTATUS_INVALID_PARAMETER;
  }
  usbkit::UsbSetupPacket setup;
  setup.bmRequestType = requestType;
  setup.bRequest = request;
  setup.wValue = value;
  // The requests sent from here address the interface, whose number belongs in wIndex.
  setup.wIndex = interfaceNumber_;
  setup.wLength = static_cast<uint16_t>(data.size());
  uint32_t transferred = 0;
  const TLSTATUS status = interface_->controlTransfer(setup, data.data(), timeoutMs, &transferred);
  if (status != usbkit::kOk) {
    korsdk::trace(globalTrace(), kTraceError, function, "{} failed, st={:#x}", direction, status);
    return status;
  }
  // A short transfer counts as a failure. If a device returned 4 of the 6 status bytes,
  // DfuGetStatus would get TLSTATUS_LENGTH_MISMATCH and never parse the half-filled buffer.
  if (transferred != data.size()) {
    korsdk::trace(globalTrace(), kTraceError, function, "unexpected length {}, exp. {}", transferred, data.size());
    return TLSTATUS_LENGTH_MISMATCH;
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuDevicePortUsbDfu::InterfaceVendorInRequest(uint8_t bRequest, uint16_t wValue, std::span<uint8_t> buffer,
                                                       uint32_t& transferred, uint32_t timeoutMs) {
  transferred = 0;
  const TLSTATUS status = Transfer(kVendorInName, dfuwire::kVendorIn, bRequest, wValue, buffer, timeoutMs);
  if (status == TLSTATUS_SUCCESS) {
    // Transfer succeeds only with a complete data stage, so the count is either the whole buffer
    // or 0.
    transferred = static_cast<uint32_t>(buffer.size());
  }
  return status;
}

TLSTATUS DfuDevicePortUsbDfu::InterfaceVendorOutRequest(uint8_t bRequest, uint16_t wValue,
                                                        std::span<const uint8_t> buffer, uint32_t& transferred,
                                                        uint32_t timeoutMs) {
  transferred = 0;
  // Transfer uses one mutable span for both directions, so constant outgoing data has to be copied
  // first.
  std::vector<uint8_t> copy(buffer.begin(), buffer.end());
  const TLSTATUS status = Transfer(kVendorOutName, dfuwire::kVendorOut, bRequest, wValue, copy, timeoutMs);
  if (status == TLSTATUS_SUCCESS) {
    transferred = static_cast<uint32_t>(buffer.size());
  }
  return status;
}

// Asks the device to change its mode and returns without waiting for it. Success means that the
// device didn't refuse, not that it has arrived in the other mode. The port stays open, and the
// caller has to close it and enumerate again.
TLSTATUS DfuDevicePortUsbDfu::RebootDevice(uint32_t runMode, uint32_t flags) {
  if (interface_ == nullptr) {
    return TLSTATUS_NOT_OPENED;
  }
  // The interface goes back to alternate setting 0 before the request. If that fails, no reboot
  // request is sent.
  TLSTATUS status = interface_->setAlternateSetting(0);
  if (status != usbkit::kOk) {
    korsdk::trace(globalTrace(), kTraceError, kRebootName, "SetAlternateSetting failed, st={:#x}", status);
    return status;
  }
  const bool vendor = (flags & TLDFU_REBOOT_FLAG_USE_XMOS_DFU_EXTENSIONS) != 0;
  const uint16_t detachTimeOut = korsdk::readLe16(layout_.functionalDescriptor, dfuwire::kFunctionalDetachTimeOut);
  // Without the vendor flag both run modes send the same DETACH, with the device's own detach
  // time-out as wValue. With the flag each mode has its own request, and wValue is 0.
  uint8_t request = dfuwire::kDetach;
  uint16_t value = detachTimeOut;
  if (runMode == TLDfuRunMode_Application) {
    if (vendor) {
      request = dfuwire::kRebootToApplication;
      value = 0;
    }
  } else if (runMode == TLDfuRunMode_Bootloader) {
    if (vendor) {
      request = dfuwire::kRebootToBootloader;
      value = 0;
    }
  } else {
    korsdk::trace(globalTrace(), kTraceError, kRebootName, "invalid run mode {}", runMode);
    return TLSTATUS_INVALID_PARAMETER;
  }
  status = Transfer(kRebootName, dfuwire::kClassOut, request, value, {}, controlTimeoutMs_);
  if (status == usbkit::kStalled) {
    // The device answered and refused: it stays in its mode, and the caller
    // must not go looking for it in the other one.
    korsdk::trace(globalTrace(), kTraceError, kRebootName, "ClassOrVendorOutRequest(bRequest={:#X}) failed, st={:#x}",
                  request, status);
    return status;
  }
  if (status != TLSTATUS_SUCCESS) {
    // A device may reset before it acknowledges; its arrival in the other
    // mode, which the caller waits for, tells whether it took the request.
    korsdk::trace(globalTrace(), kTraceWarning, kRebootName,
                  "ClassOrVendorOutRequest(bRequest={:#X}) failed, st={:#x}, ignoring this error", request, status);
  }
  // Only traced: the result remains success, although such a device expects the host to reset the
  // bus.
  if ((layout_.functionalDescriptor[dfuwire::kFunctionalAttributes] & dfuwire::kAttributeWillDetach) == 0) {
    korsdk::trace(globalTrace(), kTraceWarning, kRebootName,
                  "device will not detach, but issuing an USB reset is not supported");
  }
  return TLSTATUS_SUCCESS;
}

// Chooses where the following downloads go, either by the vendor request or by the alternate
// setting, depending on the flag. The request leaves the alternate setting as it is.
TLSTATUS DfuDevicePortUsbDfu::SelectTarget(uint32_t targetId, uint32_t flags) {
  if (interface_ == nullptr) {
    return TLSTATUS_NOT_OPENED;
  }
  // Both ways carry the target as a single byte, so only the low 8 bits of the id are used.
  const uint8_t target = static_cast<uint8_t>(targetId);
  if ((flags & TLDFU_UPGRADE_FLAG_USE_XMOS_DFU_EXTENSIONS) != 0) {
    const TLSTATUS status = Transfer(kSelectName, dfuwire::kClassOut, dfuwire::kSelectImage, target, {},
                                     controlTimeoutMs_);
    if (status != TLSTATUS_SUCCESS) {
      korsdk::trace(globalTrace(), kTraceError, kSelectName,
                    "ClassOrVendorOutRequest(XMOS_DFU_SELECTIMAGE) failed, st={:#x}", status);
    }
    return status;
  }
  const TLSTATUS status = interface_->setAlternateSetting(target);
  if (status != usbkit::kOk) {
    korsdk::trace(globalTrace(), kTraceError, kSelectName, "SetAlternateSetting(AS={:#X} failed, st={:#x}", target,
                  status);
  }
  return status;
}

TLSTATUS DfuDevicePortUsbDfu::DfuDnload(std::span<const uint8_t> block, uint16_t blockNumber) {
  // Tested before the copy, so an oversized block costs no allocation.
  if (block.size() > dfuwire::kMaxTransferLength) {
    korsdk::trace(globalTrace(), kTraceError, "tldfu::DfuDevicePortUsbDfu::DfuDnload", "invalid length {}",
                  block.size());
    return TLSTATUS_INVALID_LENGTH;
  }
  // An empty block gives an empty copy and a request with wLength 0, which is how DFU marks the
  // end of the download.
  std::vector<uint8_t> copy(block.begin(), block.end());
  return Transfer("tldfu::DfuDevicePortUsbDfu::DfuDnload", dfuwire::kClassOut, dfuwire::kDnload, blockNumber, copy,
                  downloadTimeoutMs_);
}

TLSTATUS DfuDevicePortUsbDfu::DfuGetStatus(DfuStatus& status) {
  // Reset first, so after a failed request the caller finds zeros and not the previous answer.
  status = DfuStatus{};
  std::array<uint8_t, dfuwire::kStatusLength> bytes{};
  const TLSTATUS result = Transfer("tldfu::DfuDevicePortUsbDfu::DfuGetStatus", dfuwire::kClassIn,
                                   dfuwire::kGetStatus, 0, bytes, controlTimeoutMs_);
  if (result != TLSTATUS_SUCCESS) {
    return result;
  }
  status.bStatus = bytes[0];
  // The poll time-out is 24 bits, low byte first: E8 03 00 gives 0x0003E8, or 1000 ms.
  status.bwPollTimeout = static_cast<uint32_t>(bytes[1]) | (static_cast<uint32_t>(bytes[2]) << 8) |
                         (static_cast<uint32_t>(bytes[3]) << 16);
  status.bState = bytes[4];
  status.iString = bytes[5];
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuDevicePortUsbDfu::DfuClrStatus() {
  return Transfer("tldfu::DfuDevicePortUsbDfu::DfuClrStatus", dfuwire::kClassOut, dfuwire::kClrStatus, 0, {},
                  controlTimeoutMs_);
}

TLSTATUS DfuDevicePortUsbDfu::DfuAbort() {
  return Transfer("tldfu::DfuDevicePortUsbDfu::DfuAbort", dfuwire::kClassOut, dfuwire::kAbort, 0, {},
                  controlTimeoutMs_);
}

TLSTATUS DfuDevicePortUsbDfu::DfuGetState(uint8_t& state) {
  // Zero is also a valid DFU state, appIDLE, so after a failure only the returned status tells the
  // two apart.
  state = 0;
  std::array<uint8_t, dfuwire::kStateLength> bytes{};
  const TLSTATUS result = Transfer("tldfu::DfuDevicePortUsbDfu::DfuGetState", dfuwire::kClassIn, dfuwire::kGetState,
                                   0, bytes, controlTimeoutMs_);
  if (result == TLSTATUS_SUCCESS) {
    state = bytes[0];
  }
  return result;
}

TLSTATUS DfuDevicePortUsbDfu::PrivStoreImageMetadataHeader(std::span<const uint8_t> header) {
  // Any other length is refused before anything reaches the bus. The fixed array below then serves
  // as the mutable buffer that Transfer needs.
  if (header.size() != dfuwire::kMetadataHeaderLength) {
    return TLSTATUS_INVALID_LENGTH;
  }
  std::array<uint8_t, dfuwire::kMetadataHeaderLength> bytes{};
  std::copy(header.begin(), header.end(), bytes.begin());
  return Transfer("tldfu::DfuDevicePortUsbDfu::PrivStoreImageMetadataHeader", dfuwire::kVendorOut,
                  dfuwire::kStoreImageMetadataHeader, 0, bytes, controlTimeoutMs_);
}

// Gives two answers: the return value says whether the device could be asked, and result says what
// it thinks of the image. While the request fails, result stays TLSTATUS_SUCCESS, so the return
// value has to be checked first.
TLSTATUS DfuDevicePortUsbDfu::PrivCheckImageCompatibility(uint32_t targetId, TLSTATUS& result) {
  result = TLSTATUS_SUCCESS;
  std::array<uint8_t, dfuwire::kCompatibilityLength> bytes{};
  const TLSTATUS status = Transfer("tldfu::DfuDevicePortUsbDfu::PrivCheckImageCompatibility", dfuwire::kVendorIn,
                                   dfuwire::kCheckImageCompatibility, static_cast<uint8_t>(targetId), bytes,
                                   controlTimeoutMs_);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  const uint32_t answer = korsdk::readLe32(bytes, 0);
  if (answer != 0) {
    // An answer of 0x4123 becomes 0xEE000123. One with only masked bits set, such as 0x4000, still
    // gives 0xEE000000, so it isn't mistaken for compatible.
    result = dfuwire::kIncompatibleStatusBase | (answer & dfuwire::kIncompatibleReasonMask);
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuDevicePortUsbDfu::PrivGetUnlockToken(uint32_t targetId, DfuUnlockToken& token) {
  // Cleared so that a failed request doesn't leave an earlier token behind for the caller to
  // answer.
  token.fill(0);
  return Transfer("tldfu::DfuDevicePortUsbDfu::PrivGetUnlockToken", dfuwire::kVendorIn, dfuwire::kGetUnlockToken,
                  static_cast<uint8_t>(targetId), token, controlTimeoutMs_);
}

TLSTATUS DfuDevicePortUsbDfu::PrivUnlockTarget(std::span<const uint8_t> response) {
  if (response.size() != dfuwire::kUnlockResponseLength) {
    return TLSTATUS_INVALID_LENGTH;
  }
  std::array<uint8_t, dfuwire::kUnlockResponseLength> bytes{};
  std::copy(response.begin(), response.end(), bytes.begin());
  // wValue is 0 here: unlike the token request, this one doesn't name a target.
  return Transfer("tldfu::DfuDevicePortUsbDfu::PrivUnlockTarget", dfuwire::kVendorOut, dfuwire::kUnlockTarget, 0,
                  bytes, controlTimeoutMs_);
}

TLSTATUS DfuDevicePortUsbDfu::PrivSetTargetRegion(uint32_t targetId, std::span<const uint8_t> region) {
  // The region must have its exact wire length. Its contents are passed on without being looked
  // at.
  if (region.size() != dfuwire::kTargetRegionLength) {
    return TLSTATUS_INVALID_LENGTH;
  }
  std::array<uint8_t, dfuwire::kTargetRegionLength> bytes{};
  std::copy(region.begin(), region.end(), bytes.begin());
  return Transfer("tldfu::DfuDevicePortUsbDfu::PrivSetTargetRegion", dfuwire::kVendorOut, dfuwire::kSetTargetRegion,
                  static_cast<uint8_t>(targetId), bytes, controlTimeoutMs_);
}

// Takes effect from the next request on. Only DfuDnload uses the download time-out, and the two
// vendor pass-through calls bring their own.
void DfuDevicePortUsbDfu::SetTimeouts(uint32_t controlMs, uint32_t downloadMs) {
  controlTimeoutMs_ = controlMs;
  downloadTimeoutMs_ = downloadMs;
}

}  // namespace tldfu
