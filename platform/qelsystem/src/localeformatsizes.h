// Byte-size and transfer-rate texts of the locale object.
#pragma once

#include <string>

namespace QEL::Locale {

// "512 bytes", "1.50 KB", "15.5 MB"; si selects powers of 1000 ("kB").
// bytes must be finite.
std::string byteSizeText(double bytes, bool si);

// "512 B/s", "1.50 KB/s"; bytesPerSecond must be finite.
std::string rateText(double bytesPerSecond, bool si);

}  // namespace QEL::Locale
