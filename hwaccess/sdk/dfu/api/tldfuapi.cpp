/*
 * Exposes the DFU engine as free functions that an ordinary caller can link against, each a thin
 * shell over the method of the same name on the object from tldfu::dfuApi(). A call enters
 * guarded(), which runs a lambda; the lambda first builds a CallTrace and then forwards the
 * arguments unchanged, so the engine does the checking of handles and pointers. The CallTrace must
 * live inside the lambda: its exit line is then written before guarded() turns an escaping
 * exception into a status. No state is kept here between calls.
 */
#include "sdk/dfu/api/tldfuapi.h"

#include <fmt/format.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"
#include "sdk/dfu/api/dfuapi.h"

namespace {

using korsdk::dfuApiTrace;
using korsdk::kTraceCall;

// Writes the entry line on construction and the exit line on destruction.
class CallTrace {
 public:
  // fmt::format_string ties the text to the argument types at compile time, so a placeholder that
  // does not fit its argument fails the build and not the call.
  template <typename... Args>
  CallTrace(const char* function, fmt::format_string<Args...> format, Args&&... args) : function_(function) {
    // The level is tested before any formatting, so a silent trace costs no string building here.
    // The arguments themselves, such as textOrNull(), are evaluated by the caller before this
    // test.
    if (dfuApiTrace().writes(kTraceCall)) {
      try {
        korsdk::writeTraceLine(dfuApiTrace(), kTraceCall, function_,
                               "[ " + fmt::format(format, std::forward<Args>(args)...));
      } catch (...) {
        // A trace line that cannot be written is not the call's failure.
      }
    }
  }
  // A copy would write a second exit line for the same entry line.
  CallTrace(const CallTrace&) = delete;
  CallTrace& operator=(const CallTrace&) = delete;
  // Runs on a normal return and also while an exception unwinds the lambda, so a failed call still
  // gets its closing line, ahead of the error line from guarded().
  ~CallTrace() {
    if (dfuApiTrace().writes(kTraceCall)) {
      // A destructor is noexcept by default, so an exception leaving it would end the process.
      try {
        korsdk::writeTraceLine(dfuApiTrace(), kTraceCall, function_, "] ");
      } catch (...) {
      }
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* function_;
};

// Building a std::string from a null pointer is undefined, and a caller may pass null, so null
// becomes visible text.
std::string textOrNull(const char* text) { return text != nullptr ? std::string(text) : std::string("(null)"); }

// The text must end with a NUL item, because the view finds its length by searching for one. The
// conversion serves the trace alone; the engine receives the original pointer.
std::string textOrNull(const char16_t* text) {
  return text != nullptr ? korsdk::utf16ToUtf8(std::u16string_view(text)) : std::string("(null)");
}

// The engine's own failures are status codes; what escapes as an exception
// is a shortage of memory or a fault, and neither may cross into the caller.
template <typename Call>
TLSTATUS guarded(const char* function, Call&& call) noexcept {
  // The handlers run from the most specific to the most general: std::bad_alloc derives from
  // std::exception and would otherwise be reported as TLSTATUS_FAILED and not as
  // TLSTATUS_NO_MEMORY.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    korsdk::trace(dfuApiTrace(), korsdk::kTraceError, function, "out of memory");
    return TLSTATUS_NO_MEMORY;
  } catch (const std::exception& error) {
    // Formatting error.what() may itself throw, and an exception leaving this noexcept function
    // would call std::terminate. The trace line is given up and the status is still returned.
    try {
      korsdk::trace(dfuApiTrace(), korsdk::kTraceError, function, "{}", error.what());
    } catch (...) {
    }
    return TLSTATUS_FAILED;
  } catch (...) {
    // Something not derived from std::exception carries no text that could be logged, so only the
    // status tells of it.
    return TLSTATUS_FAILED;
  }
}

}  // namespace

TLSTATUS TLDFU_EnumerateUsbDfuDevices(const char* deviceFilterDescription, uint32_t* enumerationHandle,
                                      uint32_t* deviceCount, uint32_t retryCount, uint32_t retryDelay,
                                      uint32_t flags) noexcept {
  constexpr const char* kName = "TLDFU_EnumerateUsbDfuDevices";
  return guarded(kName, [&] {
    // Out-parameters are logged as addresses through fmt::ptr, since they hold no result yet on
    // entry. Flags and handles use {:#X}, so a value of 26 appears as 0X1A, while counts stay
    // decimal.
    const CallTrace call(kName,
                         "deviceFilterDescription={}, enumerationHandle={}, deviceCount={}, retryCount={}, "
                         "retryDelay={}, flags={:#X}",
                         textOrNull(deviceFilterDescription), fmt::ptr(enumerationHandle), fmt::ptr(deviceCount),
                         retryCount, retryDelay, flags);
    return tldfu::dfuApi().EnumerateUsbDfuDevices(deviceFilterDescription, enumerationHandle, deviceCount,
                                                  retryCount, retryDelay, flags);
  });
}

TLSTATUS TLDFU_CloseEnumeration(uint32_t enumerationHandle) noexcept {
  constexpr const char* kName = "TLDFU_CloseEnumeration";
  return guarded(kName, [&] {
    const CallTrace call(kName, "enumerationHandle={:#X}", enumerationHandle);
    return tldfu::dfuApi().CloseEnumeration(enumerationHandle);
  });
}

TLSTATUS TLDFU_OpenDevice(uint32_t enumerationHandle, uint32_t deviceIndex, uint32_t* deviceHandle,
                          uint32_t flags) noexcept {
  constexpr const char* kName = "TLDFU_OpenDevice";
  return guarded(kName, [&] {
    const CallTrace call(kName, "enumerationHandle={:#X}, deviceIndex={}, deviceHandle={}, flags={:#X}",
                         enumerationHandle, deviceIndex, fmt::ptr(deviceHandle), flags);
    return tldfu::dfuApi().OpenDevice(enumerationHandle, deviceIndex, deviceHandle, flags);
  });
}

TLSTATUS TLDFU_CloseDevice(uint32_t deviceHandle) noexcept {
  constexpr const char* kName = "TLDFU_CloseDevice";
  return guarded(kName, [&] {
    const CallTrace call(kName, "deviceHandle={:#X}", deviceHandle);
    return tldfu::dfuApi().CloseDevice(deviceHandle);
  });
}

TLSTATUS TLDFU_GetDevicePropertyUint(uint32_t deviceHandle, uint32_t propertyId, uint32_t* propertyValue) noexcept {
  constexpr const char* kName = "TLDFU_GetDevicePropertyUint";
  return guarded(kName, [&] {
    const CallTrace call(kName, "deviceHandle={:#X}, propertyId={}, propertyValue={}", deviceHandle, propertyId,
                         fmt::ptr(propertyValue));
    return tldfu::dfuApi().GetDevicePropertyUint(deviceHandle, propertyId, propertyValue);
  });
}

TLSTATUS TLDFU_GetDevicePropertyString(uint32_t deviceHandle, uint32_t propertyId, char16_t* stringBuffer,
                                       uint32_t stringBufferMaxItems) noexcept {
  constexpr const char* kName = "TLDFU_GetDevicePropertyString";
  return guarded(kName, [&] {
    // The buffer is output, so its address is logged and its contents, which may be uninitialised,
    // are not read.
    const CallTrace call(kName, "deviceHandle={:#X}, propertyId={}, stringBuffer={}, stringBufferMaxItems={}",
                         deviceHandle, propertyId, fmt::ptr(stringBuffer), stringBufferMaxItems);
    return tldfu::dfuApi().GetDevicePropertyString(deviceHandle, propertyId, stringBuffer, stringBufferMaxItems);
  });
}

TLSTATUS TLDFU_RebootDevice(uint32_t deviceHandle, uint32_t runMode, uint32_t flags) noexcept {
  constexpr const char* kName = "TLDFU_RebootDevice";
  return guarded(kName, [&] {
    const CallTrace call(kName, "deviceHandle={:#X}, runMode={}, flags={:#X}", deviceHandle, runMode, flags);
    return tldfu::dfuApi().RebootDevice(deviceHandle, runMode, flags);
  });
}

TLSTATUS TLDFU_StartUpgrade(uint32_t deviceHandle, uint32_t imageHandle, uint32_t targetId,
                            uint32_t flags) noexcept {
  constexpr const char* kName = "TLDFU_StartUpgrade";
  return guarded(kName, [&] {
    const CallTrace call(kName, "deviceHandle={:#X}, imageHandle={:#X}, targetId={}, flags={:#X}", deviceHandle,
                         imageHandle, targetId, flags);
    return tldfu::dfuApi().StartUpgrade(deviceHandle, imageHandle, targetId, flags);
  });
}

TLSTATUS TLDFU_GetUpgradeStatus(uint32_t deviceHandle, uint32_t* upgradeState, uint64_t* currentBytes,
                                uint64_t* totalBytes, TLSTATUS* completionStatus) noexcept {
  constexpr const char* kName = "TLDFU_GetUpgradeStatus";
  return guarded(kName, [&] {
    const CallTrace call(kName,
                         "deviceHandle={:#X}, upgradeState={}, currentBytes={}, totalBytes={}, completionStatus={}",
                         deviceHandle, fmt::ptr(upgradeState), fmt::ptr(currentBytes), fmt::ptr(totalBytes),
                         fmt::ptr(completionStatus));
    return tldfu::dfuApi().GetUpgradeStatus(deviceHandle, upgradeState, currentBytes, totalBytes, completionStatus);
  });
}

TLSTATUS TLDFU_FinishUpgrade(uint32_t deviceHandle, uint32_t flags) noexcept {
  constexpr const char* kName = "TLDFU_FinishUpgrade";
  return guarded(kName, [&] {
    const CallTrace call(kName, "deviceHandle={:#X}, flags={:#X}", deviceHandle, flags);
    return tldfu::dfuApi().FinishUpgrade(deviceHandle, flags);
  });
}

TLSTATUS TLDFU_LoadFirmwareImageFromFile(const char16_t* filePathAndName, uint32_t imageType, uint32_t* imageHandle,
                                         uint32_t flags) noexcept {
  constexpr const char* kName = "TLDFU_LoadFirmwareImageFromFile";
  return guarded(kName, [&] {
    // The path is the one UTF-16 argument shown as text; a null path is logged as "(null)" and
    // still handed to the engine, whose status decides the outcome.
    const CallTrace call(kName, "filePathAndName={}, imageType={}, imageHandle={}, flags={:#X}",
                         textOrNull(filePathAndName), imageType, fmt::ptr(imageHandle), flags);
    return tldfu::dfuApi().LoadFirmwareImageFromFile(filePathAndName, imageType, imageHandle, flags);
  });
}

TLSTATUS TLDFU_LoadFirmwareFromBuffer(const uint8_t* buffer, uint64_t bufferSize, uint32_t imageType,
                                      uint32_t* imageHandle, uint32_t flags) noexcept {
  constexpr const char* kName = "TLDFU_LoadFirmwareFromBuffer";
  return guarded(kName, [&] {
    // Only the address and size of the image go to the trace, not its bytes.
    const CallTrace call(kName, "buffer={}, bufferSize={}, imageType={}, imageHandle={}, flags={:#X}",
                         fmt::ptr(buffer), bufferSize, imageType, fmt::ptr(imageHandle), flags);
    return tldfu::dfuApi().LoadFirmwareFromBuffer(buffer, bufferSize, imageType, imageHandle, flags);
  });
}

TLSTATUS TLDFU_UnloadFirmwareImage(uint32_t imageHandle) noexcept {
  constexpr const char* kName = "TLDFU_UnloadFirmwareImage";
  return guarded(kName, [&] {
    const CallTrace call(kName, "imageHandle={:#X}", imageHandle);
    return tldfu::dfuApi().UnloadFirmwareImage(imageHandle);
  });
}
