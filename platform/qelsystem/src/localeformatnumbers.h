// Fixed-point number texts of the locale object, rounded half away from zero.
#pragma once

#include <string>

namespace QEL::Locale {

// value rounded half away from zero to decimals (0 to 15) places.
double roundedTo(double value, int decimals);

// "-1234.50": no grouping, so the text reads back as a number. A value that
// rounds to zero has no sign. value must be finite.
std::string fixedText(double value, int decimals);

// fixedText with ',' between groups of three integer digits: "-1,234.50".
std::string groupedText(double value, int decimals);

}  // namespace QEL::Locale
