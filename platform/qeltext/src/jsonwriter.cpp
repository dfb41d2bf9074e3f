/*
 * Produces the text of a JSON document piece by piece for the base class, which decides whether an
 * event is allowed and sends the bytes. For a new element the base calls appendElementStart and
 * then appendOpen or appendScalar, all adding to one string. These methods keep no state beyond
 * the indent option: commas and line breaks follow from the open containers the base tracks.
 */
#include "jsonwriter.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>

namespace QEL::Text {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

JsonWriter::JsonWriter(IByteStream* stream, int options)
    : JsonWriterBase(stream), indented_((options & kOptionIndented) != 0) {}

void JsonWriter::appendLineBreak(std::string& out, std::size_t level) const {
  if (indented_) {
    out += '\n';
    out.append(level * 2, ' ');
  }
}

void JsonWriter::appendElementStart(std::string& out, const std::string& keyUtf8) {
  if (depth() == 0) {
    return;
  }
  // The base clears the empty mark after this call, so the first element still finds its container
  // empty and gets no comma.
  if (!innermostIsEmpty()) {
    out += ',';
  }
  appendLineBreak(out, depth());
  if (insideObject()) {
    appendQuoted(out, keyUtf8);
    out += indented_ ? ": " : ":";
  }
}

void JsonWriter::appendOpen(std::string& out, Container kind) {
  out += kind == Container::Object ? '{' : '[';
}

void JsonWriter::appendClose(std::string& out, Container kind) {
  // An empty container closes on the same line, as [] or {}. Otherwise the level is one below
  // depth(), which still counts this container: at depth 2 the bracket is indented by 2 spaces,
  // its elements by 4.
  if (!innermostIsEmpty()) {
    appendLineBreak(out, depth() - 1);
  }
  out += kind == Container::Object ? '}' : ']';
}

bool JsonWriter::appendScalar(std::string& out, const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kEmpty:
    case VariantRecord::kObject:  // an object has no text form; callers write such values as null
      out += "null";
      return true;
    case VariantRecord::kInt: {
      char digits[24];
      auto result = std::to_chars(std::begin(digits), std::end(digits), value.intValue);
      out.append(digits, result.ptr);
      return true;
    }
    case VariantRecord::kFloat:
      appendDouble(out, value.floatValue);
      return true;
    case VariantRecord::kString:
      appendQuoted(out, utf8Of(value.string));
      return true;
    default:
      return false;
  }
}

void JsonWriter::appendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";  // JSON has no form for NaN and the infinities
    return;
  }
  char digits[32];
  auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  std::string_view text(digits, std::size_t(result.ptr - digits));
  out += text;
  // The shortest form of a whole number has no point: 3.0 comes out as "3" and becomes "3.0",
  // while 1e+300 already has its exponent and stays.
  if (text.find_first_of(".e") == std::string_view::npos) {
    out += ".0";
  }
}

void JsonWriter::appendQuoted(std::string& out, const std::string& utf8) {
  out.reserve(out.size() + utf8.size() + 2);
  out += '"';
  for (char c : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the control
    // character test below; as unsigned it is copied through unchanged.
    auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0x0F];
        } else {
          out += c;
        }
        break;
    }
  }
  out += '"';
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IDocumentWriter* QELJsonStringify(QEL::IByteStream* stream, int options) {
  if (stream == nullptr) {
    return nullptr;
  }
  return new QEL::Text::JsonWriter(stream, options);
}
