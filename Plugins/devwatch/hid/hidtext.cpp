/*
 * Converts between wide text and UTF-8 by way of UTF-16 units, which a string object of the text
 * service turns into bytes or back. Each conversion works on its own clone of the service's empty
 * string, released when the conversion ends.
 */
#include "devwatch/hid/hidtext.h"

#include <vector>

#include "qel/text.h"

namespace DevWatch {
namespace {

// Characters above U+FFFF become two units: U+1F3B8 less 0x10000 is 0xF3B8, whose upper bits 0x3C
// give 0xD83C and whose lower ten bits 0x3B8 give 0xDFB8.
std::u16string utf16FromWide(const wchar_t* text) {
  std::u16string result;
  if (!text)
    return result;
  for (; *text; ++text) {
    // The unsigned cast makes a negative wchar_t a huge value, so the range check catches it too.
    auto value = static_cast<char32_t>(*text);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      value = 0xFFFD;
    if (value >= 0x10000) {
      value -= 0x10000;
      result.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(value));
    }
  }
  return result;
}

// A private, writable string object of the text service.
class WritableString {
 public:
  // The clone is this object's own reference, given back once in the destructor; copying is
  // deleted because a second owner would release it again.
  WritableString() : object_(QELGetEmptyString()->clone()) {}
  ~WritableString() { object_->release(); }
  WritableString(const WritableString&) = delete;
  WritableString& operator=(const WritableString&) = delete;
  QEL::IStringObject* operator->() const { return object_; }

 private:
  QEL::IStringObject* object_;
};

}  // namespace

std::string utf8FromWide(const wchar_t* text) {
  WritableString string;
  std::u16string units = utf16FromWide(text);
  string->assignChars(units.c_str(), static_cast<int>(units.size()));
  // Four bytes per unit is more than any UTF-8 form needs.
  std::vector<char> bytes(units.size() * 4 + 1);
  int written = string->writeBytes(QEL::kEncodingUtf8, bytes.data(), static_cast<int>(bytes.size()), 0);
  return std::string(bytes.data(), static_cast<size_t>(written));
}

std::wstring wideFromUtf8(const char* text) {
  WritableString string;
  string->assignBytes(QEL::kEncodingUtf8, text ? text : "", -1);
  const char16_t* units = string->characters();
  int length = string->length();
  std::wstring result;
  for (int at = 0; at < length; ++at) {
    char32_t value = units[at];
    // Joins a surrogate pair: 0xD83C and 0xDFB8 give 0x10000 + 0xF000 + 0x3B8, which is U+1F3B8.
    // The length check comes before the look at the next unit, and the extra step keeps that unit
    // from being read again.
    if (value >= 0xD800 && value <= 0xDBFF && at + 1 < length && units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF) {
      value = 0x10000 + ((value - 0xD800) << 10) + (units[at + 1] - 0xDC00);
      ++at;
    }
    result.push_back(static_cast<wchar_t>(value));
  }
  return result;
}

void writeToTextBuffer(const wchar_t* text, HidTextBuffer* buffer) {
  if (!buffer || !buffer->data || buffer->size <= 0)
    return;
  WritableString string;
  std::u16string units = utf16FromWide(text);
  string->assignChars(units.c_str(), static_cast<int>(units.size()));
  string->writeBytes(QEL::kEncodingUtf8, buffer->data, buffer->size, 0);
}

}  // namespace DevWatch
