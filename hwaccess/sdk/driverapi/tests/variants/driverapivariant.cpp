// A stand-in for a vendor's driver-API library of one version, for the
// loader's tests: it reports DRIVERAPI_VARIANT_VERSION, serves any version of
// its own major up to its own minor (none with DRIVERAPI_VARIANT_REJECTS,
// any with DRIVERAPI_VARIANT_ACCEPTS_ALL), and answers every other call "not supported".
// Which names it exports is up to its link (a version script per variant).
#include <usbaudio/tusbaudioapi.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>

namespace {

std::atomic<uint32_t> versionQueries{0};
std::atomic<uint32_t> lastCheckedVersion{0};

template <typename Result>
Result notSupported() {
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else {
    return TUSBAUDIO_STATUS_NOT_SUPPORTED;
  }
}

}  // namespace

extern "C" {

uint32_t TUSBAUDIO_GetApiVersion() {
  versionQueries.fetch_add(1);
#ifdef DRIVERAPI_VARIANT_SLOW_LOAD
  // Holds a load open long enough for concurrent requests to meet it.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
#endif
  return DRIVERAPI_VARIANT_VERSION;
}

uint32_t TUSBAUDIO_CheckApiVersion(uint32_t majorVersion, uint32_t minorVersion) {
  lastCheckedVersion.store(TUsbAudioApiVersion(majorVersion, minorVersion));
#if defined(DRIVERAPI_VARIANT_REJECTS)
  return 0;
#elif defined(DRIVERAPI_VARIANT_ACCEPTS_ALL)
  return 1;
#else
  return majorVersion == (DRIVERAPI_VARIANT_VERSION >> 16) && minorVersion <= (DRIVERAPI_VARIANT_VERSION & 0xFFFF)
             ? 1
             : 0;
#endif
}

// How often the library was asked its version since it was loaded: once per
// load that reached it.
__attribute__((visibility("default"))) uint32_t DriverApiVariant_VersionQueries() { return versionQueries.load(); }
__attribute__((visibility("default"))) uint32_t DriverApiVariant_LastCheckedVersion() {
  return lastCheckedVersion.load();
}

#define DRIVERAPI_VARIANT_ENTRY(name, result, parameters) \
  result name parameters { return notSupported<result>(); }
// The two version entries are written out above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
TUSBAUDIO_ENTRY_POINTS_AFTER_VERSION(DRIVERAPI_VARIANT_ENTRY)
#pragma GCC diagnostic pop
}
