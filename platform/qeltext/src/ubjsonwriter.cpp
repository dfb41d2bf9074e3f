/*
 * Turns values into UBJSON bytes: a one-byte marker, then a payload whose size follows from the
 * marker or from a length written ahead of it. The overrides append to the string they are given,
 * and integers and text lengths share one narrowest-form encoding.
 */
#include "ubjsonwriter.h"

#include <bit>
#include <cmath>

namespace QEL::Text {
namespace {

void appendBigEndian(std::string& out, uint64_t bits, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>((bits >> shift) & 0xFF);
  }
}

}  // namespace

UBJsonWriter::UBJsonWriter(IByteStream* stream, int /*options*/) : JsonWriterBase(stream) {}

// Ranges are tested from narrow to wide, so the first match is the shortest form: 200 misses int8
// and becomes U C8, while -129 needs int16 and becomes I FF 7F.
void UBJsonWriter::appendInteger(std::string& out, int64_t value) {
  auto bits = static_cast<uint64_t>(value);
  if (value >= INT8_MIN && value <= INT8_MAX) {
    out += 'i';
    appendBigEndian(out, bits, 1);
  } else if (value >= 0 && value <= UINT8_MAX) {
    out += 'U';
    appendBigEndian(out, bits, 1);
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    out += 'I';
    appendBigEndian(out, bits, 2);
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    out += 'l';
    appendBigEndian(out, bits, 4);
  } else {
    out += 'L';
    appendBigEndian(out, bits, 8);
  }
}

void UBJsonWriter::appendCountedText(std::string& out, const std::string& utf8) {
  // The length counts UTF-8 bytes, not characters, and carries its own marker: "abc" gives i 03
  // and then three bytes.
  appendInteger(out, static_cast<int64_t>(utf8.size()));
  out += utf8;
}

void UBJsonWriter::appendElementStart(std::string& out, const std::string& keyUtf8) {
  // Outside an object no name is written, even if one is passed; a member name carries no S
  // marker.
  if (insideObject()) {
    appendCountedText(out, keyUtf8);
  }
}

void UBJsonWriter::appendOpen(std::string& out, Container kind) {
  out += kind == Container::Object ? '{' : '[';
}

void UBJsonWriter::appendClose(std::string& out, Container kind) {
  out += kind == Container::Object ? '}' : ']';
}

bool UBJsonWriter::appendScalar(std::string& out, const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kEmpty:
    case VariantRecord::kObject:  // an object has no document form; callers write such values as null
      out += 'Z';
      return true;
    case VariantRecord::kInt:
      appendInteger(out, value.intValue);
      return true;
    case VariantRecord::kFloat:
      if (!std::isfinite(value.floatValue)) {
        out += 'Z';  // UBJSON, like JSON, has no form for NaN and the infinities
        return true;
      }
      out += 'D';
      appendBigEndian(out, std::bit_cast<uint64_t>(value.floatValue), 8);
      return true;
    case VariantRecord::kString:
      out += 'S';
      appendCountedText(out, utf8Of(value.string));
      return true;
    default:
      // Nothing has been appended for such a type, so out is unchanged.
      return false;
  }
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IDocumentWriter* QELUBJsonWrite(QEL::IByteStream* stream, int options) {
  if (stream == nullptr) {
    return nullptr;
  }
  return new QEL::Text::UBJsonWriter(stream, options);
}
