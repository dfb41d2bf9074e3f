// The text-formatter side of the string object: appends numbers and
// expanded placeholder texts to the object's own text.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#include "numbertext.h"
#include "stringobject.h"

namespace QEL::Text {
namespace {

// Number texts are ASCII, so widening byte by byte is exact.
void appendAscii(std::u16string& out, const std::string& text) {
  out.append(text.begin(), text.end());
}

void appendArgumentText(std::u16string& out, const VariantRecord& arg) {
  switch (arg.valueType()) {
    case VariantRecord::kInt:
      appendAscii(out, decimalText(arg.intValue, -1));
      break;
    case VariantRecord::kFloat:
      appendAscii(out, doubleText(arg.floatValue, -1));
      break;
    case VariantRecord::kString:
      out += StringObject::textOf(arg.string);
      break;
    case VariantRecord::kObject:
      out += u"[OBJECT]";
      break;
    default:
      break;
  }
}

// Reads "(digits)" at at; answers the index and the position after ")", or
// 0 when the text there is not a placeholder. Indices too large for any
// argument list read as 0, too, and are kept as written.
size_t readPlaceholder(std::u16string_view format, size_t at, size_t* end) {
  if (at >= format.size() || format[at] != u'(') {
    return 0;
  }
  size_t index = 0;
  size_t pos = at + 1;
  bool tooLarge = false;
  while (pos < format.size() && format[pos] >= u'0' && format[pos] <= u'9') {
    index = index * 10 + size_t(format[pos] - u'0');
    tooLarge = tooLarge || index > 0x7FFFFFFF;
    ++pos;
  }
  if (pos == at + 1 || pos >= format.size() || format[pos] != u')' || tooLarge) {
    return 0;
  }
  *end = pos + 1;
  return index;
}

std::u16string expandPlaceholders(std::u16string_view format, const VariantRecord* args, int count) {
  size_t argCount = args == nullptr || count < 0 ? 0 : size_t(count);
  std::u16string out;
  out.reserve(format.size());
  size_t copied = 0;
  for (size_t at = format.find(u'%'); at != std::u16string_view::npos; at = format.find(u'%', at + 1)) {
    size_t end = 0;
    size_t index = readPlaceholder(format, at + 1, &end);
    if (index == 0 || index > argCount) {
      continue;
    }
    out.append(format.substr(copied, at - copied));
    appendArgumentText(out, args[index - 1]);
    copied = end;
    at = end - 1;
  }
  out.append(format.substr(copied));
  return out;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool isNumberCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-';
}

// The characters that may belong to the leading number, narrowed to ASCII
// for from_chars, which takes no '+'. Anything after them is not read.
std::string leadingNumber(std::u16string_view text) {
  size_t pos = 0;
  while (pos < text.size() && isBlank(text[pos])) {
    ++pos;
  }
  if (pos < text.size() && text[pos] == u'+') {
    ++pos;
    if (pos < text.size() && text[pos] == u'-') {
      return {};  // "+-1" is no number
    }
  }
  std::string digits;
  for (; pos < text.size() && isNumberCharacter(text[pos]); ++pos) {
    digits.push_back(static_cast<char>(text[pos]));
  }
  return digits;
}

}  // namespace

tresult StringObject::readDouble(double& value) const {
  const std::string digits = leadingNumber(view());
  double read = 0.0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), read);
  if (result.ec != std::errc() || !std::isfinite(read)) {
    return kResultFailed;
  }
  value = read;
  return kResultOk;
}

tresult StringObject::readInt64(int64_t& value) const {
  const std::string digits = leadingNumber(view());
  int64_t read = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), read);
  if (result.ec != std::errc()) {
    return kResultFailed;
  }
  value = read;
  return kResultOk;
}

void StringObject::appendInt(int64_t value, int width) {
  appendAscii(text(), decimalText(value, width));
}

void StringObject::appendHex(int64_t value, int width) {
  appendAscii(text(), hexText(value, width));
}

void StringObject::appendDouble(double value, int decimals) {
  appendAscii(text(), doubleText(value, decimals));
}

// The result is built apart first: the format or an argument may be this
// very object.
void StringObject::appendFormatted(const IStringObject* format, const VariantRecord* args, int count) {
  std::u16string expanded = expandPlaceholders(textOf(format), args, count);
  text() += expanded;
}

}  // namespace QEL::Text
