// Result codes that families and devices answer the host.
#pragma once

#include <cstdint>

namespace Gearbay::Host {

// Zero is the one answer to attach that keeps a family: the host releases it at once on anything
// else, so every nonzero code here counts as a refusal there.
constexpr int32_t kResultSuccess = 0;
constexpr int32_t kResultNotFound = 100;
constexpr int32_t kResultServiceMissing = 101;
constexpr int32_t kResultNotAvailable = 104;
constexpr int32_t kResultBusy = 105;
constexpr int32_t kResultUnsupported = 106;
constexpr int32_t kResultDeviceIoFailed = 107;
constexpr int32_t kResultNotificationFailed = 2000;
constexpr int32_t kResultSdkCallFailed = 2001;
constexpr int32_t kResultPowerCycleNeeded = 2003;
constexpr int32_t kResultUpdateFailed = 2005;
constexpr int32_t kResultDriverInstalling = 2008;

}  // namespace Gearbay::Host
