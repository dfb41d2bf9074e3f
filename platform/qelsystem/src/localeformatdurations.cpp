/*
 * Converts between seconds and colon-separated duration texts. Writing rounds to a whole count of
 * milliseconds first and then splits that integer into fields. Reading goes the other way: it
 * trims blanks, takes off one sign, splits at the colons, checks each field and folds the fields
 * into one number. Both directions report bad input with an empty optional.
 */
#include "localeformatdurations.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "qel/localeformat.h"

namespace QEL::Locale {
namespace {

constexpr int kMaxFields = 3;
constexpr double kMinutesPerHour = 60.0;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Digits with at most one point (only where decimals are allowed), and at
// least one digit; no sign, exponent or blank inside a field.
std::optional<double> fieldValue(std::u16string_view field, bool decimalsAllowed) {
  std::string ascii;
  bool digitSeen = false;
  bool pointSeen = false;
  for (const char16_t c : field) {
    if (isDigit(c)) {
      digitSeen = true;
    } else if (c == u'.' && decimalsAllowed && !pointSeen) {
      pointSeen = true;
    } else {
      return std::nullopt;
    }
    ascii.push_back(static_cast<char>(c));
  }
  // Rejects an empty field and a lone point, so "1::5", "1:" and an empty text all fail here.
  if (!digitSeen) {
    return std::nullopt;
  }
  double value = 0.0;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::string> durationText(double seconds, bool withMilliseconds) {
  // Must precede the integer conversion below, since converting NaN or an out-of-range double to
  // an integer is undefined behaviour.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLocaleMaxDurationSeconds) {
    return std::nullopt;
  }
  // Counted in milliseconds, rounded once, so 59.9996 s shows as 1:00.000
  // rather than 0:59.1000.
  const auto total = static_cast<int64_t>(withMilliseconds ? std::round(seconds * 1000.0) : std::round(seconds) * 1000.0);
  // The fields are split from the absolute value and the sign is written once in front, so -5 s
  // becomes "-0:05" with no sign inside a field.
  const int64_t magnitude = total < 0 ? -total : total;
  const int64_t wholeSeconds = magnitude / 1000;
  const auto hours = static_cast<long long>(wholeSeconds / 3600);
  const auto minutes = static_cast<long long>(wholeSeconds / 60 % 60);
  const auto secs = static_cast<long long>(wholeSeconds % 60);
  // Taken from the rounded total, so -0.2 s without milliseconds shows as "0:00" and not "-0:00".
  const char* sign = total < 0 ? "-" : "";
  char buffer[64];
  // The leading field is not padded and the later ones have two digits: 125 s gives "2:05" and
  // 3723 s gives "1:02:03".
  int length = hours > 0 ? std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld", sign, hours, minutes, secs)
                         : std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld", sign, minutes, secs);
  if (withMilliseconds && length > 0) {
    length += std::snprintf(buffer + length, sizeof buffer - size_t(length), ".%03lld",
                            static_cast<long long>(magnitude % 1000));
  }
  return std::string(buffer);
}

std::optional<double> parseDurationText(std::u16string_view text, int maxFields, int unitSeconds) {
  if (maxFields < 1 || maxFields > kMaxFields || unitSeconds <= 0) {
    return std::nullopt;
  }
  text = trimmed(text);
  bool negative = false;
  // Only one sign is taken off. A second sign, or a blank after the first, stays in the field and
  // makes fieldValue fail.
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  std::vector<std::u16string_view> fields;
  // Adds at least one field, even for empty text, so the loop over the fields below always has
  // something to judge.
  for (size_t start = 0;;) {
    const size_t colon = text.find(u':', start);
    fields.push_back(text.substr(start, colon == std::u16string_view::npos ? std::u16string_view::npos : colon - start));
    if (colon == std::u16string_view::npos) {
      break;
    }
    start = colon + 1;
  }
  if (fields.size() > size_t(maxFields)) {
    return std::nullopt;
  }
  double total = 0.0;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Only the last field may have a decimal point: "1:30.5" is read, "1.5:30" is refused.
    const bool last = i + 1 == fields.size();
    const std::optional<double> value = fieldValue(fields[i], last);
    // A later field of 60 or more would be a second way of writing a
    // larger earlier field: "1:75" is a typing error, not 2:15.
    if (!value || (i > 0 && *value >= kMinutesPerHour)) {
      return std::nullopt;
    }
    // Each step moves the earlier fields up by a factor of 60: "1:02:03" goes 1, 62, 3723.
    total = total * kMinutesPerHour + *value;
  }
  // unitSeconds is the worth of one unit of the last field: "1:30" is 90 with 1, and 5400 with 60.
  const double seconds = total * unitSeconds;
  if (!std::isfinite(seconds)) {
    return std::nullopt;
  }
  return negative ? -seconds : seconds;
}

}  // namespace QEL::Locale
