// Reading a value from text: settings, attributes and script arguments arrive
// as text and are stored as numbers whenever the whole text is one.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "qel/textvalues.h"
#include "stringobject.h"

namespace QEL::Text {
namespace {

enum class NumberForm { None, Integer, Float };

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

size_t skipDigits(std::u16string_view text, size_t pos) {
  while (pos < text.size() && isDigit(text[pos])) {
    ++pos;
  }
  return pos;
}

// Only plain decimal notation counts: [sign] digits [. digits] [e [sign]
// digits], with digits on at least one side of the point. Hexadecimal,
// "inf", "nan" and surrounding blanks stay text, so a name or a code that
// happens to look like one of those is not turned into a number.
NumberForm formOf(std::u16string_view text) {
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
    ++pos;
  }
  const size_t integerEnd = skipDigits(text, pos);
  size_t mantissaDigits = integerEnd - pos;
  pos = integerEnd;
  bool isFloat = false;
  if (pos < text.size() && text[pos] == u'.') {
    isFloat = true;
    const size_t fractionEnd = skipDigits(text, pos + 1);
    mantissaDigits += fractionEnd - (pos + 1);
    pos = fractionEnd;
  }
  if (mantissaDigits == 0) {
    return NumberForm::None;
  }
  if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
    isFloat = true;
    ++pos;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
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

// The number's characters are all ASCII; from_chars takes no '+'.
std::string narrowNumber(std::u16string_view text) {
  if (!text.empty() && text.front() == u'+') {
    text.remove_prefix(1);
  }
  return std::string(text.begin(), text.end());
}

void setString(VariantRecord& out, const IStringObject* text) {
  // A string variant names its object without const; holders share it
  // copy-on-write and never change it in place.
  auto* object = const_cast<IStringObject*>(text != nullptr ? text : QELGetEmptyString());
  object->retain();
  out.type = VariantRecord::kString | VariantRecord::kShared;
  out.string = object;
}

// Beyond the double range (either way) the text is not read as a number:
// infinity or a silent zero would not be what the text says.
bool parseDouble(const std::string& digits, double& value) {
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

}  // namespace
}  // namespace QEL::Text

QEL_EXPORT QEL::tresult QELParseVariantString(QEL::VariantRecord* out, const QEL::IStringObject* text) {
  using QEL::VariantRecord;
  using namespace QEL::Text;
  if (out == nullptr) {
    return QEL::kResultFailed;
  }
  const std::u16string_view characters = StringObject::textOf(text);
  const NumberForm form = formOf(characters);
  if (form == NumberForm::None) {
    setString(*out, text);
    return QEL::kResultOk;
  }
  const std::string digits = narrowNumber(characters);
  if (form == NumberForm::Integer) {
    int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc()) {
      out->type = VariantRecord::kInt;
      out->intValue = value;
      return QEL::kResultOk;
    }
    // Too large for 64 bits: still a number, read as a double below.
  }
  double value = 0.0;
  if (parseDouble(digits, value)) {
    out->type = VariantRecord::kFloat;
    out->floatValue = value;
  } else {
    setString(*out, text);
  }
  return QEL::kResultOk;
}
