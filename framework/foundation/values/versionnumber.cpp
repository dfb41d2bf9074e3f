#include "foundation/values/versionnumber.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"

namespace QEL {

namespace {

// Reads one decimal field the way "%d" would (leading white space, a sign,
// digits); false when there is none. Saturating keeps a long digit run from
// overflowing.
bool readField(const char*& position, int32_t& field) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(position, &end, 10);
  if (end == position) {
    return false;
  }
  if (value > std::numeric_limits<int32_t>::max()) {
    field = std::numeric_limits<int32_t>::max();
  } else if (value < std::numeric_limits<int32_t>::min()) {
    field = std::numeric_limits<int32_t>::min();
  } else {
    field = static_cast<int32_t>(value);
  }
  position = end;
  return true;
}

}  // namespace

VersionNumber::VersionNumber(const String& text) { scan(text); }

VersionNumber& VersionNumber::scan(const String& text) {
  if (text.isEmpty()) {
    return *this;
  }
  const MutableCString ascii = MutableCString::fromString(text, kEncodingAscii);
  const char* position = ascii.str();
  int32_t* const fields[] = {&major, &minor, &revision, &build};
  for (int32_t* field : fields) {
    if (field != &major) {
      if (*position != '.') {
        break;
      }
      ++position;
    }
    if (!readField(position, *field)) {
      break;
    }
  }
  return *this;
}

}  // namespace QEL
