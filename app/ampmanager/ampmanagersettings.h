// The "AmpManager" section of the user settings: whether and which device
// the manager opens by itself when it is listed, the device opened last and
// whether the permission screen is to be shown.
#pragma once

#include <cstdint>

#include "foundation/text/string.h"

namespace Gearbay::AmpManagerSettings {

inline constexpr const char* kSection = "AmpManager";
inline constexpr const char* kAutoConnect = "autoConnect";
inline constexpr const char* kLastUsedDeviceId = "lastUsedDeviceId";
inline constexpr const char* kShowPermissionRequestScreen = "showPermissionRequestScreen";

// The values of "autoConnect": off, and the first device that is listed;
// any other value reopens the device used last.
inline constexpr int64_t kAutoConnectOff = 0;
inline constexpr int64_t kAutoConnectFirst = 2;

// 0 when the section or key is missing; a floating value counts as its
// integer part.
int64_t getAutoConnect();
void setAutoConnect(int64_t mode);
// Empty when missing.
QEL::String getLastUsedDeviceId();
void setLastUsedDeviceId(const QEL::String& deviceId);
void setShowPermissionRequestScreen(int64_t value);

}  // namespace Gearbay::AmpManagerSettings
