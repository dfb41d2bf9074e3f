// One loaded driver-API library: its module, the API version it reports and
// the table of the entry points that version demands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/base/tlstatus.h"
#include "sdk/driverapi/driverapiregistry.h"
#include "sdk/driverapi/tusbaudioapitable.h"

namespace korsdk {

// The Windows error codes of a failed library load.
inline constexpr uint32_t kWinErrorModNotFound = 126;
inline constexpr uint32_t kWinErrorProcNotFound = 127;
inline constexpr uint32_t kWinErrorBadExeFormat = 193;

class TUsbAudioApiDll {
 public:
  // What LoadByPathAndName answers besides 0, error codes and a mismatch.
  static constexpr uint32_t kAlreadyLoaded = 1;
  static constexpr uint32_t kFileMissing = 2;

  TUsbAudioApiDll() = default;
  TUsbAudioApiDll(const TUsbAudioApiDll&) = delete;
  TUsbAudioApiDll& operator=(const TUsbAudioApiDll&) = delete;
  virtual ~TUsbAudioApiDll();

  // 0; 1 when a library is loaded already (nothing changes); 2 when the file
  // is missing; 193 when it is not a regular file and 5 when others may
  // change it (both refused with a warning, nothing loaded); TLSTATUS_VERSION_MISMATCH when the library does not serve the
  // expected version (it stays loaded until Unload); otherwise the error code
  // of the failed load or of the first missing entry point (nothing stays
  // loaded).
  uint32_t LoadByPathAndName(const std::string& path, uint32_t expectedMajor, uint32_t expectedMinor);
  // Finds the library's path in the registry first.
  uint32_t LoadByGUID(const DriverApiRegistry& registry, std::u16string_view classId, uint32_t expectedMajor,
                      uint32_t expectedMinor);
  void Unload();

  bool isLoaded() const { return module_ != nullptr; }
  uint32_t apiVersion() const { return apiVersion_; }
  const TUsbAudioApiTable& api() const { return table_; }

 private:
  void* module_ = nullptr;
  uint32_t apiVersion_ = 0;
  TUsbAudioApiTable table_;
};

}  // namespace korsdk
