#include "foundation/formatters/formattertypedformats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/formatters/formattersupport.h"

namespace QEL {

namespace {

// Texts are made in a private buffer of at most this many characters
// before they reach the caller's buffer.
constexpr int kPrivateTextLimit = 127;
// The most characters of the caller's text that a decimal scan reads.
constexpr size_t kScanTextLimit = 127;
// Below this a count of tenths is a whole number that an int64_t holds.
constexpr double kExactTenths = 9007199254740992.0;  // 2^53

// At most size - 1 characters and a terminator; nothing without a buffer.
void deliver(ValueText& request, std::string_view text) {
  if (request.text == nullptr || request.size <= 0) {
    return;
  }
  const size_t count = std::min({text.size(), size_t(request.size) - 1, size_t(kPrivateTextLimit)});
  std::memcpy(request.text, text.data(), count);
  request.text[count] = '\0';
}

// The caller's text, never read beyond its buffer even when the
// terminator is missing.
std::string_view textOf(const ValueText& request) {
  if (request.text == nullptr || request.size <= 0) {
    return {};
  }
  return {request.text, strnlen(request.text, size_t(request.size))};
}

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    text.remove_prefix(1);
  }
  return text;
}

// A whole number at the start of the text, as "%lld" reads it: blanks, an
// optional sign, digits; what follows is not read.
bool readWhole(std::string_view text, int64_t& out) {
  text = skipBlanks(text);
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') {
    text.remove_prefix(1);
  }
  int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc()) {
    return false;
  }
  out = value;
  return true;
}

// A finite decimal number at the start of the text, with ',' read as '.',
// so "12,5" reads as 12.5.
bool readDecimal(std::string_view text, double& out) {
  std::string copy(text.substr(0, kScanTextLimit));
  std::replace(copy.begin(), copy.end(), ',', '.');
  std::string_view number = skipBlanks(copy);
  if (number.size() > 1 && number[0] == '+' && number[1] != '-') {
    number.remove_prefix(1);
  }
  double value = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) {
    return false;
  }
  out = value;
  return true;
}

// Stores a scanned number unless the float cannot hold it.
bool store(ValueText& request, double value) {
  const auto narrowed = static_cast<float>(value);
  if (!std::isfinite(narrowed)) {
    return false;
  }
  request.value = narrowed;
  return true;
}

bool scanWhole(ValueText& request) {
  int64_t number = 0;
  return readWhole(textOf(request), number) && store(request, static_cast<double>(number));
}

// A count of tenths of a percent with the given decimals; the whole
// percent rounds half away from zero, and a text that shows zero has no sign.
std::string tenthsText(double tenths, int decimals) {
  if (!(std::fabs(tenths) < kExactTenths)) {
    char buffer[kPrivateTextLimit + 1];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, tenths * 0.1);
    return buffer;
  }
  const auto count = static_cast<int64_t>(tenths);
  const uint64_t magnitude = count < 0 ? uint64_t(0) - uint64_t(count) : uint64_t(count);
  std::string text;
  if (decimals <= 0) {
    const uint64_t whole = (magnitude + 5) / 10;
    text = std::to_string(whole);
    return count < 0 && whole != 0 ? "-" + text : text;
  }
  text = std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10) + std::string(size_t(decimals - 1), '0');
  return count < 0 ? "-" + text : text;
}

}  // namespace

void IntValueFormat::print(ValueText& request) const {
  char text[kPrivateTextLimit + 1] = "";
  if (std::isfinite(request.value)) {
    // "%.0f" of the truncated value is exact for every float, where a
    // conversion to int would overflow; + 0.0 turns -0 into 0.
    const double truncated = std::trunc(double(request.value)) + 0.0;
    if (unit != nullptr) {
      std::snprintf(text, sizeof text, "%.0f %s", truncated, unit);
    } else {
      std::snprintf(text, sizeof text, "%.0f", truncated);
    }
  }
  deliver(request, text);
}

bool IntValueFormat::scan(ValueText& request) const { return scanWhole(request); }

void FloatValueFormat::print(ValueText& request) const {
  char text[kPrivateTextLimit + 1];
  if (unit != nullptr) {
    std::snprintf(text, sizeof text, "%.2f %s", double(request.value), unit);
  } else {
    std::snprintf(text, sizeof text, "%.2f", double(request.value));
  }
  deliver(request, text);
}

bool FloatValueFormat::scan(ValueText& request) const {
  double number = 0.0;
  return readDecimal(textOf(request), number) && store(request, number);
}

void PercentValueFormat::print(ValueText& request) const {
  const float value = request.value;
  // In float arithmetic, as the value arrives: tenths of a percent,
  // rounded half away from zero.
  float tenths = value * 1000.0f;
  tenths += value >= 0.0f ? 0.5f : -0.5f;
  if (!std::isfinite(tenths)) {
    deliver(request, "");
    return;
  }
  deliver(request, tenthsText(std::trunc(double(tenths)), decimals) + " %");
}

bool PercentValueFormat::scan(ValueText& request) const {
  double number = 0.0;
  return readDecimal(textOf(request), number) && store(request, number * 0.01);
}

void PercentRangeValueFormat::print(ValueText& request) const {
  int64_t percent = 0;
  if (!FormatterSupport::roundedInteger(request.value, percent)) {
    deliver(request, "");
    return;
  }
  deliver(request, std::to_string(percent) + "%");
}

bool PercentRangeValueFormat::scan(ValueText& request) const { return scanWhole(request); }

void LeadingZeroValueFormat::print(ValueText& request) const {
  int64_t number = 0;
  if (!FormatterSupport::roundedInteger(request.value, number)) {
    deliver(request, "");
    return;
  }
  const uint64_t magnitude = number < 0 ? uint64_t(0) - uint64_t(number) : uint64_t(number);
  // The zero pads the digits, so it goes after the sign: -5 is "-05".
  std::string text = (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
  deliver(request, number < 0 ? "-" + text : text);
}

bool LeadingZeroValueFormat::scan(ValueText& request) const { return scanWhole(request); }

}  // namespace QEL
