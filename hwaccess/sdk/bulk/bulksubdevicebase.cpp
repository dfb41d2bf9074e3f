/*
 * Opens the USB device whose container id equals the audio device's, then opens and claims the
 * interface that holds its bulk endpoints. OpenBulkSubdevice runs OpenBulkDevice,
 * FindBulkEndpoints and ActivateUsbInterface in that order: the first supplies device_, the second
 * uses it to fill interface_, the endpoint records and alternateSetting_, and the third acts on
 * those. A step that fails leaves what it opened in the members, and OpenBulkSubdevice calls
 * CloseBulkSubdevice to undo it. The pipes are only stopped and closed here; opening them is left
 * to the derived class.
 */
#include "sdk/bulk/bulksubdevicebase.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <usbkit/usbkit.h>

#include "sdk/base/trace.h"
#include "sdk/bulk/bulkinterfacelayout.h"
#include "sdk/bulk/statustext.h"

namespace korsdk {

namespace {

constexpr const char* kOpenName = "korsdk::BulkSubdeviceBase::OpenBulkSubdevice";
constexpr const char* kOpenDeviceName = "korsdk::BulkSubdeviceBase::OpenBulkDevice";
constexpr const char* kFindName = "korsdk::BulkSubdeviceBase::FindBulkEndpoints";
constexpr const char* kActivateName = "korsdk::BulkSubdeviceBase::ActivateUsbInterface";

// Two texts of one GUID may differ in the case of their hex digits. Folding by hand keeps the
// result independent of the C locale, and bytes outside a to z have to match exactly.
bool equalIgnoringAsciiCase(const std::string& left, const std::string& right) {
  if (left.size() != right.size()) {
    return false;
  }
  for (size_t index = 0; index < left.size(); ++index) {
    char a = left[index];
    char b = right[index];
    // For 'c' this gives 99 - 97 + 65 = 67, which is 'C'.
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) {
      return false;
    }
  }
  return true;
}

std::string containerIdText(usbkit::UsbKitInterface& kit, const usbkit::UsbInstanceId& identity) {
  // Formatted as text, a null GUID would look the same for all devices without a container id; the
  // empty string lets OpenBulkDevice tell that case apart.
  if (identity.containerId.isNull()) {
    return {};
  }
  // The extra zeroed char ends the string after kGuidTextLength characters.
  char text[usbkit::kGuidTextLength + 1] = {};
  kit.guidToText(identity.containerId, text);
  return text;
}

// Bulk pipes run at the packet sizes of full or high speed only.
usbkit::UsbSpeed pipeSpeed(usbkit::UsbSpeed connection) {
  switch (connection) {
    // USB defines no bulk transfers at low speed, so a low-speed report is handled as full speed.
    case usbkit::UsbSpeed::kLow:
    case usbkit::UsbSpeed::kFull:
      return usbkit::UsbSpeed::kFull;
    case usbkit::UsbSpeed::kHigh:
      return usbkit::UsbSpeed::kHigh;
    // Any other value, including the kUnknown left by a failed speed query, goes to
    // InitWithDescriptor as kUnknown, and its status decides whether opening goes on.
    default:
      return usbkit::UsbSpeed::kUnknown;
  }
}

// Gives an enumeration's list back on every path.
struct ListHolder {
  // Stays null when enumerate hands out no list; the destructor then does nothing.
  usbkit::UsbDeviceListInterface* list = nullptr;
  ~ListHolder() {
    if (list != nullptr) {
      list->release();
    }
  }
};

}  // namespace

BulkSubdeviceBase::BulkSubdeviceBase() = default;

// When a derived destructor has already closed the sub-device, this second close finds both usbkit
// pointers null and releases nothing twice.
BulkSubdeviceBase::~BulkSubdeviceBase() { CloseBulkSubdevice(); }

TLSTATUS BulkSubdeviceBase::OpenBulkSubdevice(ContainerIdSource& containerIdSource, const char* filterText) {
  // Must come before the steps below, because their failure paths close the sub-device and would
  // tear down one that is in use.
  if (opened_) {
    trace(globalTrace(), kTraceError, kOpenName, "already opened");
    return TLSTATUS_ALREADY_DONE;
  }
  TLSTATUS status = OpenBulkDevice(containerIdSource, filterText);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kOpenName, "OpenBulkDevice failed, err={}", StatusText(status));
    // The failed step may have left a device or interface open; closing now lets the next open
    // start from null pointers.
    CloseBulkSubdevice();
    return status;
  }
  status = FindBulkEndpoints();
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kOpenName, "FindBulkEndpoints failed, err={}", StatusText(status));
    CloseBulkSubdevice();
    return status;
  }
  status = ActivateUsbInterface();
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kOpenName, "ActivateUsbInterface failed, err={}", StatusText(status));
    CloseBulkSubdevice();
    return status;
  }
  opened_ = true;
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkSubdeviceBase::OpenBulkDevice(ContainerIdSource& containerIdSource, const char* filterText) {
  if (filterText == nullptr || *filterText == '\0') {
    trace(globalTrace(), kTraceError, kOpenDeviceName, "No WinUsb interface GUID specified");
    return TLSTATUS_INVALID_PARAMETER;
  }
  std::string audioContainerId;
  TLSTATUS status = containerIdSource.GetContainerIdUtf8(audioContainerId);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kOpenDeviceName, "GetDeviceContainerIdString failed, err={}",
          StatusText(status));
    return status;
  }
  usbkit::UsbKitInterface& kit = *UsbKitGet();
  usbkit::DeviceFilter filter;
  // usbkit codes are returned through the same TLSTATUS type, so callers can see either set of
  // codes.
  status = kit.parseFilter(filterText, std::strlen(filterText), &filter);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kOpenDeviceName, "ParseFilterDescription failed, err={}", StatusText(status));
    return status;
  }
  ListHolder devices;
  status = kit.enumerate(filter, &devices.list);
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kOpenDeviceName, "EnumerateUsbDevices failed, err={}", StatusText(status));
    return status;
  }
  const uint32_t count = devices.list->count();
  for (uint32_t index = 0; index < count; ++index) {
    usbkit::UsbInstanceId identity;
    status = devices.list->instanceId(index, &identity);
    // One unreadable entry must not hide a match further on, so it is skipped. It still counts in
    // the closing message: with three present, one unreadable and two from other containers, the
    // trace says 3.
    if (status != usbkit::kOk) {
      trace(globalTrace(), kTraceError, kOpenDeviceName, "GetUsbDevInstanceId failed, err={}", StatusText(status));
      continue;
    }
    const std::string containerId = containerIdText(kit, identity);
    // An empty id names no device: two of them are not one device.
    if (containerId.empty() || !equalIgnoringAsciiCase(containerId, audioContainerId)) {
      continue;
    }
    trace(globalTrace(), kTraceInfo, kOpenDeviceName, "Found matching container ID {}", containerId);
    if (device_ != nullptr) {
      trace(globalTrace(), kTraceError, kOpenDeviceName, "Device already open");
      return TLSTATUS_ALREADY_OPEN;
    }
    status = kit.openDevice(identity.devicePath, &device_);
    // A matching device that will not open ends the search; later entries are not tried.
    if (status != usbkit::kOk) {
      device_ = nullptr;
      trace(globalTrace(), kTraceError, kOpenDeviceName, "OpenUsbDevice failed, err={}", StatusText(status));
      return status;
    }
    instance_ = identity;
    return TLSTATUS_SUCCESS;
  }
  trace(globalTrace(), kTraceError, kOpenDeviceName, "{} WinUsb devices present but no matching device found.",
        count);
  return TLSTATUS_NO_DEVICES;
}

TLSTATUS BulkSubdeviceBase::FindBulkEndpoints() {
  // Stays 0 until both endpoints are accepted, so a failed walk leaves no setting from an earlier
  // open behind.
  alternateSetting_ = 0;
  uint32_t length = 0;
  // The first call passes no buffer and is expected to fail with kBufferTooSmall while reporting
  // the size needed; the second call then reads the block.
  TLSTATUS status = device_->getConfigurationDescriptor(nullptr, 0, &length);
  std::vector<uint8_t> block;
  if (status == usbkit::kBufferTooSmall) {
    block.resize(length);
    status = device_->getConfigurationDescriptor(block.data(), length, &length);
    // Trims the block to what was delivered without ever growing it: after asking for 64 bytes, a
    // reported 55 leaves 55, while a reported 80 leaves 64.
    block.resize(std::min<size_t>(block.size(), length));
  }
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kFindName, "GetConfigurationDescriptor failed, err={}", StatusText(status));
    return status;
  }
  BulkInterfaceLayout layout;
  status = FindBulkInterfaceLayout(block, layout);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  status = device_->openInterface(layout.interfaceNumber, &interface_);
  if (status != usbkit::kOk) {
    interface_ = nullptr;
    trace(globalTrace(), kTraceError, kFindName, "OpenUsbInterface({}) failed, err={}", layout.interfaceNumber,
          StatusText(status));
    return status;
  }
  interfaceNumber_ = layout.interfaceNumber;
  usbkit::UsbSpeed connection = usbkit::UsbSpeed::kUnknown;
  status = device_->querySpeed(&connection);
  // Not fatal: the walk goes on with kUnknown, and the endpoint set-up below decides.
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kFindName, "QueryDeviceSpeed failed, err={}", StatusText(status));
    connection = usbkit::UsbSpeed::kUnknown;
  }
  const usbkit::UsbSpeed speed = pipeSpeed(connection);
  status = outEndpoint_.InitWithDescriptor(layout.outEndpoint, speed);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kFindName, "InitWithDescriptor(out) failed, err={}", StatusText(status));
    return status;
  }
  status = inEndpoint_.InitWithDescriptor(layout.inEndpoint, speed);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kFindName, "InitWithDescriptor(in) failed, err={}", StatusText(status));
    return status;
  }
  alternateSetting_ = layout.alternateSetting;
  return TLSTATUS_SUCCESS;
}

TLSTATUS BulkSubdeviceBase::ActivateUsbInterface() {
  // The claim comes before the setting is selected, and the derived class checks for it before its
  // control requests.
  TLSTATUS status = interface_->claim();
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kActivateName, "ClaimUsbInterface failed, err={}", StatusText(status));
    return status;
  }
  // Setting 0 is the one a USB interface starts in, so no request is sent for it.
  if (alternateSetting_ != 0) {
    status = interface_->setAlternateSetting(alternateSetting_);
    if (status != usbkit::kOk) {
      trace(globalTrace(), kTraceError, kActivateName, "SetAlternateSetting failed, err={}", StatusText(status));
      return status;
    }
  }
  return TLSTATUS_SUCCESS;
}

void BulkSubdeviceBase::CloseBulkSubdevice() {
  // The pipes were opened on interface_, so they go before it is released, and each thread is
  // stopped before its pipe is closed. This also runs after a partial open, hence the null checks
  // below.
  inPipe_.StopThread();
  inPipe_.ClosePipe();
  outPipe_.StopThread();
  outPipe_.ClosePipe();
  if (interface_ != nullptr) {
    if (interface_->isClaimed()) {
      interface_->releaseClaim();
      // A claim still reported after the first release gets one more attempt, not a loop, so
      // closing cannot hang here.
      if (interface_->isClaimed()) {
        interface_->releaseClaim();
      }
    }
    interface_->release();
    interface_ = nullptr;
  }
  interfaceNumber_ = 0;
  if (device_ != nullptr) {
    device_->release();
    device_ = nullptr;
  }
  instance_ = usbkit::UsbInstanceId();
  outEndpoint_ = BulkEndpointInfo();
  inEndpoint_ = BulkEndpointInfo();
  opened_ = false;
}

}  // namespace korsdk
