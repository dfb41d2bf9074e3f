// The maker's addresses and texts that the build sets (CMake cache values of
// the same names); a rebrand or a moved support site changes them there.
#pragma once

namespace Gearbay::Settings {

inline constexpr const char* kPackageId = GEARBAY_PACKAGE_ID;
inline constexpr const char* kWebsite = GEARBAY_WEBSITE;
inline constexpr const char* kSupportPage = GEARBAY_SUPPORT_PAGE;
inline constexpr const char* kLegalNotice = GEARBAY_LEGAL_NOTICE;

}  // namespace Gearbay::Settings
