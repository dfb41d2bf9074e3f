// Reading a value from text: settings, attributes and script arguments arrive
// as text and are stored as numbers whenever the whole text is one.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "qel/textvalues.h"
#include "stringobject.h"

namespace QEL::Text {
namespace {

enum class NumberForm { None, Integer, Float };

template <class Char>
size_t skipDigits(std::basic_string_view<Char> text, size_t pos) {
  while (pos < text.size() && text[pos] >= Char('0') && text[pos] <= Char('9')) {
    ++pos;
  }
  return pos;
}

// Only plain decimal notation counts: [sign] digits [. digits] [e [sign]
// digits], with digits on at least one side of the point. Hexadecimal,
// "inf", "nan" and surrounding blanks stay text, so a name or a code that
// happens to look like one of those is not turned into a number. Every
// character of a number is ASCII, so UTF-8 and UTF-16 texts decide alike.
template <class Char>
NumberForm formOf(std::basic_string_view<Char> text) {
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == Char('+') || text[pos] == Char('-'))) {
    ++pos;
  }
  const size_t integerEnd = skipDigits(text, pos);
  size_t mantissaDigits = integerEnd - pos;
  pos = integerEnd;
  bool isFloat = false;
  if (pos < text.size() && text[pos] == Char('.')) {
    isFloat = true;
    const size_t fractionEnd = skipDigits(text, pos + 1);
    mantissaDigits += fractionEnd - (pos + 1);
    pos = fractionEnd;
  }
  if (mantissaDigits == 0) {
    return NumberForm::None;
  }
  if (pos < text.size() && (text[pos] == Char('e') || text[pos] == Char('E'))) {
    isFloat = true;
    ++pos;
    if (pos < text.size() && (text[pos] == Char('+') || text[pos] == Char('-'))) {
      ++pos;
    }
    const size_t exponentEnd = skipDigits(text, pos);
    if (exponentEnd == pos) {
      return NumberForm::None;
    }
    pos = exponentEnd;
  }
  if (pos != text.size()) {
    return NumberForm::None;
  }
  return isFloat ? NumberForm::Float : NumberForm::Integer;
}

// The number's characters as 8-bit text; from_chars takes no '+'.
template <class Char>
std::string_view narrowNumber(std::basic_string_view<Char> text, std::string& storage) {
  if (!text.empty() && text.front() == Char('+')) {
    text.remove_prefix(1);
  }
  if constexpr (std::is_same_v<Char, char>) {
    return text;
  } else {
    storage.assign(text.begin(), text.end());
    return storage;
  }
}

// Beyond the double range (either way) the text is not read as a number:
// infinity or a silent zero would not be what the text says.
bool parseDouble(std::string_view digits, double& value) {
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

// out = the number the text is, an integer while it fits 64 bits; false
// (out unchanged) when the text is no number.
template <class Char>
bool readNumber(std::basic_string_view<Char> text, VariantRecord& out) {
  const NumberForm form = formOf(text);
  if (form == NumberForm::None) {
    return false;
  }
  std::string storage;
  const std::string_view digits = narrowNumber(text, storage);
  if (form == NumberForm::Integer) {
    int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc()) {
      out.type = VariantRecord::kInt;
      out.intValue = value;
      return true;
    }
    // Too large for 64 bits: still a number, read as a double below.
  }
  double value = 0.0;
  if (!parseDouble(digits, value)) {
    return false;
  }
  out.type = VariantRecord::kFloat;
  out.floatValue = value;
  return true;
}

void setString(VariantRecord& out, const IStringObject* text) {
  // A string variant names its object without const; holders share it
  // copy-on-write and never change it in place.
  auto* object = const_cast<IStringObject*>(text != nullptr ? text : QELGetEmptyString());
  object->retain();
  out.type = VariantRecord::kString | VariantRecord::kShared;
  out.string = object;
}

}  // namespace
}  // namespace QEL::Text

QEL_EXPORT QEL::tresult QELParseVariantString(QEL::VariantRecord* out, const QEL::IStringObject* text) {
  using namespace QEL::Text;
  if (out == nullptr) {
    return QEL::kResultFailed;
  }
  if (!readNumber(StringObject::textOf(text), *out)) {
    setString(*out, text);
  }
  return QEL::kResultOk;
}

QEL_EXPORT bool QELParseNumberText(QEL::VariantRecord* out, const char* text, size_t length) {
  if (out == nullptr || (text == nullptr && length > 0)) {
    return false;
  }
  return QEL::Text::readNumber(std::string_view(text != nullptr ? text : "", length), *out);
}
