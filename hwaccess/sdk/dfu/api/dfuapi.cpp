/*
 * Turns handle-based calls into calls on ports, devices and images. The usual path is to
 * enumerate, open a device by its index in that enumeration, load an image, start the upgrade,
 * poll its status, finish it, and then give the handles back. A new object is filed in its table
 * after its work has succeeded, so a handle does not name something half made. Calls that look a
 * handle up keep a shared reference until they return, which lets another thread close the same
 * handle meanwhile. Handle outputs are zeroed once their pointer is checked, so later failures
 * leave 0, which is never a valid handle.
 */
#include "sdk/dfu/api/dfuapi.h"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <span>
#include <string_view>

#include "sdk/base/sdkclock.h"
#include "sdk/base/trace.h"
#include "sdk/dfu/port/dfuenumeratorportusbdfu.h"
#include "sdk/dfu/port/dfuvalues.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagerawbinary.h"
#include "sdk/images/dfuimagetlbinary.h"

namespace tldfu {

namespace {

using korsdk::dfuApiTrace;
using korsdk::kTraceError;
using korsdk::kTraceInfo;
using korsdk::kTraceWarning;
using korsdk::trace;

constexpr uint32_t kImageFlagsKnown = TLDFU_IMAGE_FLAG_VERIFY_CRC;

// Waits on the SDK clock; nothing cuts the wait short.
void sleepOnSdkClock(uint32_t milliseconds) {
  // Waiting through sdkClock() instead of a plain thread sleep lets a substituted clock, such as
  // the tests' SkippingClock, pass the delay at once.
  korsdk::SdkClock& clock = korsdk::sdkClock();
  std::mutex mutex;
  // WaitUntil needs a lock and a condition variable. Both are local, so no other thread can
  // notify, and the predicate stays false: the deadline alone ends the wait.
  std::condition_variable never;
  std::unique_lock<std::mutex> lock(mutex);
  clock.WaitUntil(lock, never, korsdk::sdkDeadlineAfter(clock.NowMs(), milliseconds), [] { return false; });
}

// For an unknown type the implementation pointer stays unset, so the caller must check the status
// before using it.
TLSTATUS createImageImplementation(uint32_t imageType, std::shared_ptr<DfuImageBase>& implementation) {
  switch (imageType) {
    case TLDfuImageType_RawBinary:
      implementation = std::make_shared<DfuImageRawBinary>();
      return TLSTATUS_SUCCESS;
    case TLDfuImageType_TlBinary:
      implementation = std::make_shared<DfuImageTlBinary>();
      return TLSTATUS_SUCCESS;
    default:
      trace(dfuApiTrace(), kTraceError, "tldfu::DfuImage::CreateImplementation", "invalid image type {}", imageType);
      return TLSTATUS_INVALID_PARAMETER;
  }
}

// The table's references are already dropped when the warning is written, because Clear releases
// them before it returns. A count above 0 means that callers did not give back that many handles.
template <typename Table>
void releaseLeftovers(Table& table) {
  const size_t left = table.Clear();
  if (left != 0) {
    trace(dfuApiTrace(), kTraceWarning, "tldfu::TLHandleBasedMapT::~TLHandleBasedMapT", "There are {} handles left",
          left);
  }
}

}  // namespace

DfuApi::DfuApi() : DfuApi([] { return std::make_unique<DfuEnumeratorPortUsbDfu>(); }) {}

// The factory runs once for each enumeration, not once for the engine, so enumerations do not
// share a port through it. It must return a port: EnumerateUsbDfuDevices uses the result without a
// null check.
DfuApi::DfuApi(EnumeratorPortFactory makeEnumeratorPort) : makeEnumeratorPort_(std::move(makeEnumeratorPort)) {}

DfuApi::~DfuApi() {
  // Devices first: a device still running an upgrade stops and joins its
  // worker, which may read the image it holds.
  releaseLeftovers(devices_);
  releaseLeftovers(images_);
  releaseLeftovers(enumerations_);
}

// Makes up to retryCount + 1 attempts, stopping at the first that finds a device. With retryCount
// 3, retryDelay 500 and nothing attached, that is four attempts and three waits, 1500 ms of
// waiting in all. Finding nothing is still a success: the caller gets a count of 0 and a handle
// that has to be closed.
TLSTATUS DfuApi::EnumerateUsbDfuDevices(const char* deviceFilterDescription, uint32_t* enumerationHandle,
                                        uint32_t* deviceCount, uint32_t retryCount, uint32_t retryDelay,
                                        uint32_t flags) {
  constexpr const char* kName = "tldfu::DfuApi::EnumerateUsbDfuDevices";
  if (enumerationHandle == nullptr) {
    trace(dfuApiTrace(), kTraceError, kName, "{} is nullptr", "enumerationHandle");
    return TLSTATUS_INVALID_PARAMETER;
  }
  *enumerationHandle = 0;
  if (deviceCount == nullptr) {
    trace(dfuApiTrace(), kTraceError, kName, "{} is nullptr", "deviceCount");
    return TLSTATUS_INVALID_PARAMETER;
  }
  *deviceCount = 0;
  auto enumerator = std::make_shared<DfuEnumerator>();
  enumerator->type = TLDfuEnumeratorType_UsbDfu;
  enumerator->port = makeEnumeratorPort_();
  if (flags != 0) {
    trace(dfuApiTrace(), kTraceError, kName, "invalid parameter: flags={}", flags);
    return TLSTATUS_INVALID_PARAMETER;
  }
  for (;;) {
    const TLSTATUS status = enumerator->port->EnumerateDevices(deviceFilterDescription, 0);
    // A failed attempt ends the call at once; retries are for attempts that succeed but find no
    // device.
    if (status != TLSTATUS_SUCCESS) {
      trace(dfuApiTrace(), kTraceError, kName, "EnumerateDevices failed, st={:#x}", status);
      return status;
    }
    // Testing retryCount before the decrement below keeps the unsigned counter from wrapping, and
    // means that no wait follows the last attempt.
    if (enumerator->port->GetDeviceCount() != 0 || retryCount == 0) {
      break;
    }
    // Without a delay the remaining attempts follow one another directly, with this warning before
    // each.
    if (retryDelay == 0) {
      trace(dfuApiTrace(), kTraceWarning, kName, "retryDelay is zero but retryCount ({}) is greater zero", retryCount);
    } else {
      sleepOnSdkClock(retryDelay);
    }
    --retryCount;
  }
  const uint32_t count = enumerator->port->GetDeviceCount();
  const uint32_t handle = enumerations_.AddObject(enumerator);
  // AddObject gives 0 when all 65536 slots hold live objects. The enumerator and its port are then
  // released on return.
  if (handle == 0) {
    trace(dfuApiTrace(), kTraceError, kName, "AddObject failed");
    return TLSTATUS_NO_RESOURCES;
  }
  *enumerationHandle = handle;
  *deviceCount = count;
  trace(dfuApiTrace(), kTraceInfo, kName, "Found {} device(s), handle={:#X}", count, handle);
  return TLSTATUS_SUCCESS;
}

// Drops the table's reference. An OpenDevice call running on another thread keeps the enumerator
// until it returns, and devices already opened stay in devices_ under handles of their own.
TLSTATUS DfuApi::CloseEnumeration(uint32_t enumerationHandle) {
  constexpr const char* kName = "tldfu::DfuApi::CloseEnumeration";
  if (!enumerations_.RemoveObject(enumerationHandle)) {
    trace(dfuApiTrace(), kTraceError, kName, "invalid enumerationHandle {:#X}", enumerationHandle);
    return TLSTATUS_INVALID_HANDLE;
  }
  trace(dfuApiTrace(), kTraceInfo, kName, "Enumeration with handle {:#X} was closed", enumerationHandle);
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuApi::OpenDevice(uint32_t enumerationHandle, uint32_t deviceIndex, uint32_t* deviceHandle,
                            uint32_t flags) {
  constexpr const char* kName = "tldfu::DfuApi::OpenDevice";
  if (deviceHandle == nullptr) {
    trace(dfuApiTrace(), kTraceError, kName, "{} is nullptr", "deviceHandle");
    return TLSTATUS_INVALID_PARAMETER;
  }
  *deviceHandle = 0;
  // This reference keeps the port alive through the open below, even if the enumeration is closed
  // meanwhile.
  const std::shared_ptr<DfuEnumerator> enumerator = enumerations_.GetObject(enumerationHandle);
  if (!enumerator) {
    trace(dfuApiTrace(), kTraceError, kName, "invalid enumeratorHandle {:#X}", enumerationHandle);
    return TLSTATUS_INVALID_HANDLE;
  }
  auto device = std::make_shared<DfuDevice>();
  const TLSTATUS status = device->OpenDevice(*enumerator->port, enumerator->type, deviceIndex, flags);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, kName, "OpenDevice failed, st={:#x}", status);
    return status;
  }
  const uint32_t handle = devices_.AddObject(device);
  if (handle == 0) {
    trace(dfuApiTrace(), kTraceError, kName, "AddObject failed");
    // The device is open but has no handle, so the caller could not close it through CloseDevice;
    // it has to be done here.
    device->RequestCloseDevice();
    return TLSTATUS_NO_RESOURCES;
  }
  *deviceHandle = handle;
  trace(dfuApiTrace(), kTraceInfo, kName, "Successfully opened device {} on enumerator {:#X}, handle={:#X}",
        deviceIndex, enumerationHandle, handle);
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuApi::CloseDevice(uint32_t deviceHandle) {
  constexpr const char* kName = "tldfu::DfuApi::CloseDevice";
  // Removal comes before the close request, so new calls with this handle already fail while the
  // device shuts down. If two threads close the same handle, one gets the device and the other
  // TLSTATUS_INVALID_HANDLE.
  const std::shared_ptr<DfuDevice> device = devices_.RemoveObject(deviceHandle);
  if (!device) {
    trace(dfuApiTrace(), kTraceError, kName, "invalid deviceHandle {:#X}", deviceHandle);
    return TLSTATUS_INVALID_HANDLE;
  }
  // Other calls may still hold references to the device, so dropping this one need not destroy it;
  // the explicit request starts the close regardless.
  device->RequestCloseDevice();
  trace(dfuApiTrace(), kTraceInfo, kName, "Device with handle {:#X} was closed", deviceHandle);
  return TLSTATUS_SUCCESS;
}

// Takes the public function's name so that the trace line shows which call got the bad handle.
// Callers must keep the returned pointer for as long as they use the device, since it is what
// keeps the object alive if CloseDevice runs meanwhile.
std::shared_ptr<DfuDevice> DfuApi::LookUpDevice(const char* function, uint32_t deviceHandle) const {
  std::shared_ptr<DfuDevice> device = devices_.GetObject(deviceHandle);
  if (!device) {
    trace(dfuApiTrace(), kTraceError, function, "invalid deviceHandle {:#X}", deviceHandle);
  }
  return device;
}

TLSTATUS DfuApi::GetDevicePropertyUint(uint32_t deviceHandle, uint32_t propertyId, uint32_t* propertyValue) {
  constexpr const char* kName = "tldfu::DfuApi::GetDevicePropertyUint";
  // The handle is checked before the pointer: with both wrong the caller gets
  // TLSTATUS_INVALID_HANDLE, and with a bad handle *propertyValue is not touched.
  const std::shared_ptr<DfuDevice> device = LookUpDevice(kName, deviceHandle);
  if (!device) {
    return TLSTATUS_INVALID_HANDLE;
  }
  if (propertyValue == nullptr) {
    trace(dfuApiTrace(), kTraceError, kName, "{} is nullptr", "propertyValue");
    return TLSTATUS_INVALID_PARAMETER;
  }
  *propertyValue = 0;
  return device->GetDevicePropertyUint(propertyId, *propertyValue);
}

TLSTATUS DfuApi::GetDevicePropertyString(uint32_t deviceHandle, uint32_t propertyId, char16_t* stringBuffer,
                                         uint32_t stringBufferMaxItems) {
  constexpr const char* kName = "tldfu::DfuApi::GetDevicePropertyString";
  const std::shared_ptr<DfuDevice> device = LookUpDevice(kName, deviceHandle);
  if (!device) {
    return TLSTATUS_INVALID_HANDLE;
  }
  if (stringBuffer == nullptr) {
    trace(dfuApiTrace(), kTraceError, kName, "{} is nullptr", "stringBuffer");
    return TLSTATUS_INVALID_PARAMETER;
  }
  // The smallest buffer accepted is 2 items, room for one character and the terminator. Refusing 0
  // here also makes the write to stringBuffer[0] below valid.
  if (stringBufferMaxItems <= 1) {
    trace(dfuApiTrace(), kTraceError, kName, "stringBufferMaxItems {} too small", stringBufferMaxItems);
    return TLSTATUS_BUFFER_TOO_SMALL;
  }
  // If the device fails without writing, the caller still finds a terminated, empty string.
  stringBuffer[0] = u'\0';
  return device->GetDevicePropertyString(propertyId, stringBuffer, stringBufferMaxItems);
}

TLSTATUS DfuApi::RebootDevice(uint32_t deviceHandle, uint32_t runMode, uint32_t flags) {
  const std::shared_ptr<DfuDevice> device = LookUpDevice("tldfu::DfuApi::RebootDevice", deviceHandle);
  if (!device) {
    return TLSTATUS_INVALID_HANDLE;
  }
  return device->RebootDevice(runMode, flags);
}

TLSTATUS DfuApi::StartUpgrade(uint32_t deviceHandle, uint32_t imageHandle, uint32_t targetId, uint32_t flags) {
  constexpr const char* kName = "tldfu::DfuApi::StartUpgrade";
  const std::shared_ptr<DfuDevice> device = LookUpDevice(kName, deviceHandle);
  if (!device) {
    return TLSTATUS_INVALID_HANDLE;
  }
  const std::shared_ptr<DfuImage> image = images_.GetObject(imageHandle);
  if (!image) {
    trace(dfuApiTrace(), kTraceError, kName, "invalid imageHandle {:#X}", imageHandle);
    return TLSTATUS_INVALID_HANDLE;
  }
  // The device receives the implementation as a shared pointer, so it can go on holding the
  // image's data after UnloadFirmwareImage has removed the handle. A plain reference would tie the
  // upgrade to the table entry.
  return device->StartUpgrade(image->implementation, image->type, targetId, flags);
}

TLSTATUS DfuApi::GetUpgradeStatus(uint32_t deviceHandle, uint32_t* upgradeState, uint64_t* currentBytes,
                                  uint64_t* totalBytes, TLSTATUS* completionStatus) {
  const std::shared_ptr<DfuDevice> device = LookUpDevice("tldfu::DfuApi::GetUpgradeStatus", deviceHandle);
  if (!device) {
    return TLSTATUS_INVALID_HANDLE;
  }
  // The output pointers go on unchecked and nothing is zeroed here, unlike in the property
  // getters; after a bad handle they keep their old contents.
  return device->GetUpgradeStatus(upgradeState, currentBytes, totalBytes, completionStatus);
}

TLSTATUS DfuApi::FinishUpgrade(uint32_t deviceHandle, uint32_t flags) {
  const std::shared_ptr<DfuDevice> device = LookUpDevice("tldfu::DfuApi::FinishUpgrade", deviceHandle);
  if (!device) {
    return TLSTATUS_INVALID_HANDLE;
  }
  // The engine's tables do not change: the device handle and the image handle stay valid and are
  // still the caller's to give back.
  return device->FinishUpgrade(flags);
}

// Both public forms zero *imageHandle before they come here, so the failure paths need not touch
// it. The load callback runs before this method returns, which is why the callers' lambdas may
// capture their locals by reference.
TLSTATUS DfuApi::LoadImage(const char* function, const char* loadName, const char* handleText, uint32_t imageType,
                           uint32_t* imageHandle, uint32_t flags,
                           const std::function<TLSTATUS(DfuImageBase&)>& load) {
  if (flags > kImageFlagsKnown) {
    trace(dfuApiTrace(), kTraceError, function, "unsupported flags are specified, flags={}", flags);
    return TLSTATUS_INVALID_PARAMETER;
  }
  auto image = std::make_shared<DfuImage>();
  TLSTATUS status = createImageImplementation(imageType, image->implementation);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, function, "CreateImplementation failed, st={:#x}", status);
    return status;
  }
  // The image is not in the table yet, so a failed load simply drops it together with its
  // implementation.
  status = load(*image->implementation);
  if (status != TLSTATUS_SUCCESS) {
    trace(dfuApiTrace(), kTraceError, function, "{} failed, st={:#x}", loadName, status);
    return status;
  }
  // Set before the image is filed, because from then on another thread can reach it and
  // StartUpgrade reads the type without a lock.
  image->type = imageType;
  const uint32_t handle = images_.AddObject(image);
  if (handle == 0) {
    trace(dfuApiTrace(), kTraceError, function, "AddObject failed");
    return TLSTATUS_NO_RESOURCES;
  }
  *imageHandle = handle;
  trace(dfuApiTrace(), kTraceInfo, function, "{}, handle={:#X}", handleText, handle);
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuApi::LoadFirmwareImageFromFile(const char16_t* filePathAndName, uint32_t imageType,
                                           uint32_t* imageHandle, uint32_t flags) {
  constexpr const char* kName = "tldfu::DfuApi::LoadFirmwareImageFromFile";
  if (filePathAndName == nullptr) {
    trace(dfuApiTrace(), kTraceError, kName, "{} is nullptr", "filePathAndName");
    return TLSTATUS_INVALID_PARAMETER;
  }
  if (imageHandle == nullptr) {
    trace(dfuApiTrace(), kTraceError, kName, "{} is nullptr", "imageHandle");
    return TLSTATUS_INVALID_PARAMETER;
  }
  *imageHandle = 0;
  // The length is found by searching for the terminator, so the path must be null-terminated.
  const std::u16string_view path(filePathAndName);
  return LoadImage(kName, "LoadFirmwareImageFromFile", "Load image from file", imageType, imageHandle, flags,
                   [&](DfuImageBase& image) { return image.LoadFirmwareImageFromFile(path, flags); });
}

TLSTATUS DfuApi::LoadFirmwareFromBuffer(const uint8_t* buffer, uint64_t bufferSize, uint32_t imageType,
                                        uint32_t* imageHandle, uint32_t flags) {
  constexpr const char* kName = "tldfu::DfuApi::LoadFirmwareFromBuffer";
  // Checked ahead of the buffer, so that a null or empty buffer also leaves the handle at 0.
  if (imageHandle == nullptr) {
    trace(dfuApiTrace(), kTraceError, kName, "{} is nullptr", "imageHandle");
    return TLSTATUS_INVALID_PARAMETER;
  }
  *imageHandle = 0;
  if (buffer == nullptr) {
    trace(dfuApiTrace(), kTraceError, kName, "{} is nullptr", "imageData.Ptr()");
    return TLSTATUS_INVALID_PARAMETER;
  }
  if (bufferSize == 0) {
    trace(dfuApiTrace(), kTraceError, kName, "invalid parameter: {}={}", "imageData.ByteCount()", bufferSize);
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Matters where size_t has 32 bits: a size of 0x100000000 would become 0 in the cast below and
  // pass as an empty span. With a 64-bit size_t the condition is false and the check drops out.
  if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
    if (bufferSize > std::numeric_limits<size_t>::max()) {
      trace(dfuApiTrace(), kTraceError, kName, "invalid parameter: {}={}", "imageData.ByteCount()", bufferSize);
      return TLSTATUS_INVALID_LENGTH;
    }
  }
  // The span only points at the caller's memory, so the buffer must hold bufferSize readable bytes
  // and stay unchanged during the load.
  const std::span<const uint8_t> bytes(buffer, static_cast<size_t>(bufferSize));
  return LoadImage(kName, "LoadFirmwareFromBuffer", "Load image from buffer", imageType, imageHandle, flags,
                   [&](DfuImageBase& image) { return image.LoadFirmwareFromBuffer(bytes, flags); });
}

TLSTATUS DfuApi::UnloadFirmwareImage(uint32_t imageHandle) {
  constexpr const char* kName = "tldfu::DfuApi::UnloadFirmwareImage";
  // Ends the handle, not necessarily the image data: an implementation that a device still holds
  // lives until the device lets go of it.
  if (!images_.RemoveObject(imageHandle)) {
    trace(dfuApiTrace(), kTraceError, kName, "invalid imageHandle {:#X}", imageHandle);
    return TLSTATUS_INVALID_HANDLE;
  }
  trace(dfuApiTrace(), kTraceInfo, kName, "Image with handle {:#X} was unloaded", imageHandle);
  return TLSTATUS_SUCCESS;
}

DfuApi& dfuApi() {
  // The language makes concurrent first calls wait for a single construction. The destructor runs
  // at normal process exit, and it is then that devices left open are released.
  static DfuApi engine;
  return engine;
}

}  // namespace tldfu
