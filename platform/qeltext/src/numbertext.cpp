/*
 * Formats integers and doubles with std::to_chars into a buffer and returns the part that was
 * filled. The integer forms then share one padding step, while doubles handle NaN and the
 * infinities before any digits are made.
 */
#include "numbertext.h"

#include <charconv>
#include <cmath>

namespace QEL::Text {
namespace {

std::string padded(std::string digits, int width, size_t signLength) {
  if (width > 0 && size_t(width) > digits.size()) {
    // Zeros go in behind the sign: -5 with width 4 has two characters, so two zeros at index 1
    // give "-005". A zero, negative or too small width leaves the text whole.
    digits.insert(signLength, size_t(width) - digits.size(), '0');
  }
  return digits;
}

}  // namespace

std::string decimalText(int64_t value, int width) {
  char buffer[24];
  // to_chars handles the most negative value, whose magnitude has no int64_t.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return padded(std::string(buffer, result.ptr), width, value < 0 ? 1 : 0);
}

std::string hexText(int64_t value, int width) {
  char buffer[24];
  // The unsigned cast makes -1 come out as sixteen F digits instead of "-1", so there is no sign
  // to pad around.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(value), 16);
  std::string digits(buffer, result.ptr);
  for (char& c : digits) {
    if (c >= 'a' && c <= 'f') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return padded(std::move(digits), width, 0);
}

std::string doubleText(double value, int decimals) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  if (decimals < 0) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
  }
  // Sign, the 309 integral digits of the largest double, point, decimals.
  std::string text(size_t(decimals) + 320, '\0');
  auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                              std::chars_format::fixed, decimals);
  text.resize(size_t(result.ptr - text.data()));
  return text;
}

}  // namespace QEL::Text
