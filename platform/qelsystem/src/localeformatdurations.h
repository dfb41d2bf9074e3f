// Duration texts of the locale object and their reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace QEL::Locale {

// "2:05", "1:02:03", "-0:05", with milliseconds "2:05.250"; nothing for a
// value that is not finite or beyond the largest duration.
std::optional<std::string> durationText(double seconds, bool withMilliseconds);

// The seconds of "[-]h:mm:ss", "[-]m:ss" or "[-]s" (see ILocale::parseDuration);
// nothing when the text is not such a duration or the options are invalid.
std::optional<double> parseDurationText(std::u16string_view text, int maxFields, int unitSeconds);

}  // namespace QEL::Locale
