#include "localeformatsizes.h"

#include <cmath>

#include "localeformatnumbers.h"

namespace QEL::Locale {
namespace {

struct UnitNames {
  const char* single;  // below one kilo unit, for exactly one
  const char* plural;  // below one kilo unit
  const char* scaled[3];
};

constexpr UnitNames kBinarySizes{" byte", " bytes", {" KB", " MB", " GB"}};
constexpr UnitNames kSISizes{" byte", " bytes", {" kB", " MB", " GB"}};
constexpr UnitNames kBinaryRates{" B/s", " B/s", {" KB/s", " MB/s", " GB/s"}};
constexpr UnitNames kSIRates{" B/s", " B/s", {" kB/s", " MB/s", " GB/s"}};

// Three significant digits: two decimals below 10, one below 100.
int decimalsFor(double magnitude) {
  if (magnitude < 10.0) {
    return 2;
  }
  return magnitude < 100.0 ? 1 : 0;
}

std::string scaledText(double amount, const UnitNames& names, double base) {
  const double whole = std::round(amount);
  if (std::fabs(whole) < base) {
    return fixedText(whole, 0) + (std::fabs(whole) == 1.0 ? names.single : names.plural);
  }
  double value = amount / base;
  int unit = 0;
  while (unit < 2 && std::fabs(value) >= base) {
    value /= base;
    ++unit;
  }
  for (;;) {
    int decimals = decimalsFor(std::fabs(value));
    // Rounding may carry into the next digit (9.999 -> 10.00): one decimal
    // less keeps three digits.
    while (decimals > 0 && decimalsFor(std::fabs(roundedTo(value, decimals))) < decimals) {
      --decimals;
    }
    // ... or up to the base (1023.9 KB -> 1024 KB): the next unit shows it.
    if (unit < 2 && std::fabs(roundedTo(value, decimals)) >= base) {
      value /= base;
      ++unit;
      continue;
    }
    return fixedText(value, decimals) + names.scaled[unit];
  }
}

}  // namespace

std::string byteSizeText(double bytes, bool si) {
  return si ? scaledText(bytes, kSISizes, 1000.0) : scaledText(bytes, kBinarySizes, 1024.0);
}

std::string rateText(double bytesPerSecond, bool si) {
  return si ? scaledText(bytesPerSecond, kSIRates, 1000.0) : scaledText(bytesPerSecond, kBinaryRates, 1024.0);
}

}  // namespace QEL::Locale
