// VersionNumber: the parsed form of a dotted version text such as "1.2.3.4".
#pragma once

#include <cstdint>

namespace QEL {

class String;

struct VersionNumber {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t revision = 0;
  int32_t build = 0;

  VersionNumber() = default;
  VersionNumber(int32_t majorNumber, int32_t minorNumber, int32_t revisionNumber, int32_t buildNumber)
      : major(majorNumber), minor(minorNumber), revision(revisionNumber), build(buildNumber) {}
  // Starts from zeros and reads the text (see scan).
  explicit VersionNumber(const String& text);

  // Reads "major.minor.revision.build" from the front of the text; reading
  // stops at the first part that is missing or not a number, and the fields
  // from there on keep their values. A number beyond the 32-bit range is
  // held at its limit.
  VersionNumber& scan(const String& text);
};

}  // namespace QEL
