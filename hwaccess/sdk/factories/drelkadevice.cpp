/*
 * Reads a pad controller's USB strings and numbers from the DFU engine, one property at a time,
 * through two helpers that trace a failure and hand its status back. The results gather in a local
 * structure and reach the caller in one move at the end, so an early return never leaves the
 * caller with a mix of old and new values. Reading needs the engine device that the constructor
 * took over.
 */
#include "sdk/factories/drelkadevice.h"

#include <string>
#include <utility>

#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"
#include "sdk/dfu/api/tldfuapi.h"

namespace korsdk {

namespace {

constexpr const char* kGetProperties = "DrelkaDevice::GetDeviceProperties";
constexpr uint32_t kStringCapacity = 128;

// Changes the text only on success; the name serves the trace alone.
TLSTATUS readString(uint32_t device, uint32_t property, const char* name, std::u16string& text) {
  char16_t buffer[kStringCapacity] = {};
  const TLSTATUS status = TLDFU_GetDevicePropertyString(device, property, buffer, kStringCapacity);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kGetProperties, "GetDevicePropertyString({}) failed, st={:#x}", name, status);
    return status;
  }
  // The engine ends the text within the buffer; never read past it anyway.
  std::u16string_view view(buffer, kStringCapacity);
  // With "Pad" in the buffer the search gives 3 and three characters are kept. Without a
  // terminator it gives npos, and substr then keeps all 128 and stops there.
  text = view.substr(0, view.find(u'\0'));
  return TLSTATUS_SUCCESS;
}

TLSTATUS readUint(uint32_t device, uint32_t property, const char* name, uint32_t& value) {
  const TLSTATUS status = TLDFU_GetDevicePropertyUint(device, property, &value);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kGetProperties, "GetDevicePropertyUint({}) failed, st={:#x}", name, status);
  }
  return status;
}

}  // namespace

// Storing the number in the handle makes it the owner, so the caller must drop its own claim or
// the device would be closed twice.
DrelkaDevice::DrelkaDevice(uint64_t modelId, uint32_t openDevice) : Device(modelId, kFamilyId) {
  *device_.receive() = openDevice;
}

TLSTATUS DrelkaDevice::GetDeviceProperties(UsbDeviceProperties& properties) {
  const uint32_t device = device_.get();
  UsbDeviceProperties read;
  if (TLSTATUS status = readString(device, TLDfuDeviceProperty_UsbManufacturerString,
                                   "TLDfuDeviceProperty_UsbManufacturerString", read.manufacturerString);
      status != TLSTATUS_SUCCESS) {
    return status;
  }
  if (TLSTATUS status = readString(device, TLDfuDeviceProperty_UsbProductString,
                                   "TLDfuDeviceProperty_UsbProductString", read.productString);
      status != TLSTATUS_SUCCESS) {
    return status;
  }
  // Many pad controllers carry no serial number; that is no reason to give
  // up the rest.
  if (readString(device, TLDfuDeviceProperty_UsbSerialNumberString, "TLDfuDeviceProperty_UsbSerialNumberString",
                 read.serialNumberString) != TLSTATUS_SUCCESS) {
    // readString has already traced the error; the empty text is how the caller learns that there
    // is no serial number.
    read.serialNumberString.clear();
  }
  if (TLSTATUS status = readUint(device, TLDfuDeviceProperty_VendorId, "TLDfuDeviceProperty_VendorId", read.vendorId);
      status != TLSTATUS_SUCCESS) {
    return status;
  }
  if (TLSTATUS status =
          readUint(device, TLDfuDeviceProperty_ProductId, "TLDfuDeviceProperty_ProductId", read.productId);
      status != TLSTATUS_SUCCESS) {
    return status;
  }
  if (TLSTATUS status =
          readUint(device, TLDfuDeviceProperty_BcdDevice, "TLDfuDeviceProperty_BcdDevice", read.bcdDevice);
      status != TLSTATUS_SUCCESS) {
    return status;
  }
  // No engine property is read for the flags, so callers get 0 here.
  read.flags = 0;
  trace(globalTrace(), kTraceInfo, kGetProperties, "VID=0x{:04x} PID=0x{:04x} REV=0x{:04x}", read.vendorId,
        read.productId, read.bcdDevice);
  trace(globalTrace(), kTraceInfo, kGetProperties, "manufacturerString={}", utf16ToUtf8(read.manufacturerString));
  trace(globalTrace(), kTraceInfo, kGetProperties, "productString={}", utf16ToUtf8(read.productString));
  trace(globalTrace(), kTraceInfo, kGetProperties, "serialNumberString={}", utf16ToUtf8(read.serialNumberString));
  // This has to stay after the traces, because the move may leave the strings in the local
  // structure empty.
  properties = std::move(read);
  return TLSTATUS_SUCCESS;
}

}  // namespace korsdk
