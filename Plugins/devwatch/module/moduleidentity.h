// The texts that name the module to the plug-in manager. Vendor, legal
// notice and web address are settings of the build.
#pragma once

namespace DevWatch {

inline constexpr const char* kModuleIdentifier = "devwatch";
inline constexpr const char* kModuleTitle = "USB Support";
inline constexpr const char* kModuleVersion = "5.0.0";
inline constexpr const char* kModuleVendor = GEARBAY_DEVWATCH_VENDOR;
inline constexpr const char* kModuleLegalNotice = GEARBAY_DEVWATCH_LEGAL_NOTICE;
inline constexpr const char* kModuleWebAddress = GEARBAY_DEVWATCH_WEB_ADDRESS;

}  // namespace DevWatch
