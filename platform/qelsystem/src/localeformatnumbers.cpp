#include "localeformatnumbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace QEL::Locale {
namespace {

// Below this a scaled value still has a unit digit that a double holds
// exactly, so rounding in whole units is exact.
constexpr double kExactUnits = 9007199254740992.0;  // 2^53

double powerOfTen(int decimals) {
  double scale = 1.0;
  for (int i = 0; i < decimals; ++i) {
    scale *= 10.0;
  }
  return scale;
}

}  // namespace

double roundedTo(double value, int decimals) {
  const double scale = powerOfTen(decimals);
  const double scaled = value * scale;
  if (!(std::fabs(scaled) < kExactUnits)) {
    return value;  // no digits at these places left to round
  }
  return std::round(scaled) / scale;
}

std::string fixedText(double value, int decimals) {
  const double scaled = value * powerOfTen(decimals);
  if (!(std::fabs(scaled) < kExactUnits)) {
    // Whole at these places already: the plain fixed form is exact.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
  }
  // Rounding the scaled value gives half away from zero on the digits the
  // reader sees, where printf would round half to even on the binary value.
  const auto units = static_cast<int64_t>(std::round(scaled));
  const uint64_t magnitude = units < 0 ? uint64_t(0) - uint64_t(units) : uint64_t(units);
  std::string digits = std::to_string(magnitude);
  if (decimals > 0) {
    if (digits.size() <= size_t(decimals)) {
      digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - size_t(decimals), 1, '.');
  }
  return units < 0 ? "-" + digits : digits;
}

std::string groupedText(double value, int decimals) {
  std::string text = fixedText(value, decimals);
  const size_t signLength = text[0] == '-' ? 1 : 0;
  size_t integerEnd = text.find('.');
  if (integerEnd == std::string::npos) {
    integerEnd = text.size();
  }
  for (size_t at = integerEnd; at > signLength + 3; at -= 3) {
    text.insert(at - 3, 1, ',');
  }
  return text;
}

}  // namespace QEL::Locale
