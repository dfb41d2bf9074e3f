#include "foundation/text/mutablecstring.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/text/string.h"
#include "foundation/text/textoutput.h"

namespace QEL {

namespace {

// The most bytes one UTF-16 unit can take in the encoding.
int bytesPerCharacter(uint32_t encoding) {
  switch (encoding) {
    case kEncodingUtf8:
    case kEncodingUtf16BE:
    case kEncodingUtf16LE:
      return 4;
    case kEncodingShiftJis:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

MutableCString::MutableCString(const MutableCString& other) : text_(other.text_), buffer_(other.buffer_) {
  if (buffer_ != nullptr) {
    buffer_->retain();
  } else if (!isEmpty()) {
    // A copy may outlive the text it was made from, so it never borrows:
    // without memory for a buffer it stays empty. Borrowed texts include
    // an entry's own storage and a reader's buffers, not only literals.
    if (IMutableCStringBuffer* buffer = QELCreateMutableCString(text_)) {
      setBuffer(buffer);
    } else {
      text_ = nullptr;
    }
  }
}

MutableCString::~MutableCString() {
  if (buffer_ != nullptr) {
    buffer_->release();
  }
}

MutableCString& MutableCString::operator=(const MutableCString& other) {
  if (&other == this) {
    return *this;
  }
  IMutableCStringBuffer* buffer = other.buffer_;
  if (buffer != nullptr) {
    buffer->retain();
  } else {
    buffer = QELCreateMutableCString(other.text_);
  }
  if (buffer != nullptr) {
    setBuffer(buffer);
    return *this;
  }
  // Without memory for a buffer the value becomes empty, as a copy does: the
  // text may die before this value.
  if (buffer_ != nullptr) {
    buffer_->release();
    buffer_ = nullptr;
  }
  text_ = nullptr;
  return *this;
}

MutableCString MutableCString::fromString(const String& string, uint32_t encoding) {
  MutableCString result;
  if (!string.isEmpty()) {
    result.appendString(string, encoding);
  }
  return result;
}

int MutableCString::length() const { return static_cast<int>(std::strlen(str())); }

bool MutableCString::operator==(const char* text) const {
  return std::strcmp(str(), text != nullptr ? text : "") == 0;
}

void MutableCString::setBuffer(IMutableCStringBuffer* buffer) {
  if (buffer_ != nullptr) {
    buffer_->release();
  }
  buffer_ = buffer;
  text_ = buffer_->characters();
}

bool MutableCString::makeWritable() {
  if (buffer_ == nullptr) {
    IMutableCStringBuffer* buffer = QELCreateMutableCString(text_);
    if (buffer == nullptr) {
      return false;
    }
    setBuffer(buffer);
  }
  // Only a holder that sees the count 2 right after its own retain may change
  // the buffer in place; anyone else works on a clone.
  IMutableCStringBuffer* current = buffer_;
  if (current->retain() != 2) {
    IMutableCStringBuffer* copy = current->clone();
    if (copy == nullptr) {
      current->release();
      return false;
    }
    current->release();
    buffer_ = copy;
  }
  current->release();
  text_ = buffer_->characters();
  return true;
}

bool MutableCString::resize(int newLength) {
  if (newLength < 0 || !makeWritable()) {
    return false;
  }
  if (!buffer_->resize(newLength)) {
    return false;
  }
  text_ = buffer_->characters();
  return true;
}

MutableCString& MutableCString::appendString(const String& string, uint32_t encoding) {
  const int count = string.length();
  if (count <= 0) {
    return *this;
  }
  const int oldLength = length();
  const int64_t room = int64_t(bytesPerCharacter(encoding)) * count;
  if (room + oldLength >= INT_MAX || !resize(oldLength + int(room))) {
    return *this;
  }
  // The worst case is reserved; the converted text ends at its first zero.
  string.object()->writeBytes(encoding, buffer_->characters() + oldLength, int(room) + 1, 0);
  text_ = buffer_->characters();
  return *this;
}

MutableCString& MutableCString::assignAscii(const String& string) {
  if (buffer_ != nullptr) {
    buffer_->release();
    buffer_ = nullptr;
  }
  text_ = nullptr;
  return appendString(string, kEncodingAscii);
}

MutableCString& MutableCString::append(const char* text, int count) {
  if (text == nullptr) {
    return *this;
  }
  if (count < 0) {
    count = static_cast<int>(std::strlen(text));
  }
  if (count == 0) {
    return *this;
  }
  const int oldLength = length();
  // Growing our buffer may move the text when it points into it.
  std::string own;
  std::less<const char*> before;
  if (!before(text, str()) && !before(str() + oldLength, text)) {
    own.assign(text, size_t(count));
    text = own.c_str();
  }
  if (count >= INT_MAX - oldLength || !resize(oldLength + count)) {
    return *this;
  }
  char* characters = buffer_->characters();
  std::memcpy(characters + oldLength, text, size_t(count));
  characters[oldLength + count] = '\0';
  text_ = characters;
  return *this;
}

MutableCString& MutableCString::appendFormat(const char* format, ...) {
  char text[kFormatBufferSize];
  va_list arguments;
  va_start(arguments, format);
  formatBounded(text, format, arguments);
  va_end(arguments);
  return append(text);
}

MutableCString& MutableCString::substring(MutableCString& out, int start, int count) const {
  const int textLength = length();
  MutableCString result;
  if (start >= 0 && start < textLength) {
    if (count < 0 || count > textLength - start) {
      count = textLength - start;
    }
    result.append(str() + start, count);
  }
  // Built apart from out, so taking a substring into the same value works.
  out = result;
  return out;
}

bool MutableCString::extractBracketValue(MutableCString& out, const char* prefix) const {
  if (prefix == nullptr) {
    prefix = "";
  }
  const char* text = str();
  const size_t prefixLength = std::strlen(prefix);
  // The closing bracket is looked for behind the prefix: one inside the
  // prefix would otherwise give a negative count and so the whole rest.
  const char* close = std::strncmp(text, prefix, prefixLength) == 0 ? std::strchr(text + prefixLength, ']') : nullptr;
  if (close == nullptr || close == text) {
    out = MutableCString();
    return false;
  }
  const int start = static_cast<int>(prefixLength);
  substring(out, start, static_cast<int>(close - text) - start);
  return true;
}

}  // namespace QEL
