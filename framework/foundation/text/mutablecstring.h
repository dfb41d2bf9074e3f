// MutableCString: 8-bit zero-terminated text for identifiers, keys, file
// names and formatted output.
#pragma once

#include <cstdint>

#include "qel/text.h"

namespace QEL {

class String;

// Borrows a literal or constant text until the first change, then owns a
// buffer of the text library (shared by copies, cloned before a change when
// shared). A copy never borrows, so only literals and constant texts may be
// handed to the borrowing constructor.
class MutableCString {
 public:
  MutableCString() = default;
  // Borrows text: it must outlive this value and every value it is moved to.
  // constexpr so that constant identifiers are set before any dynamic initialiser runs.
  constexpr MutableCString(const char* text) : text_(text) {}
  MutableCString(const MutableCString& other);
  ~MutableCString();

  MutableCString& operator=(const MutableCString& other);

  // The text of the String in the encoding.
  static MutableCString fromString(const String& string, uint32_t encoding = kEncodingAscii);

  const char* str() const { return text_ != nullptr ? text_ : ""; }
  int length() const;
  bool isEmpty() const { return str()[0] == '\0'; }

  bool operator==(const char* text) const;

  // Gives this value a buffer of its own before a change; false when none
  // could be made (the text is left as it was).
  bool makeWritable();
  // Room for length characters and the terminator; false leaves the text unchanged.
  bool resize(int length);

  // Appends the String converted to the encoding.
  MutableCString& appendString(const String& string, uint32_t encoding = kEncodingAscii);
  // Replaces the text by the String as 'ASCI'.
  MutableCString& assignAscii(const String& string);
  // Appends count characters of text (-1: up to its terminator).
  MutableCString& append(const char* text, int count = -1);
  // Appends printf-formatted text, of which at most 4094 characters are kept.
  MutableCString& appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // out = count characters from start (negative count: up to the end); empty
  // unless 0 <= start < length.
  MutableCString& substring(MutableCString& out, int start, int count) const;
  // For texts like "children[name]" and the prefix "children[": out = "name".
  bool extractBracketValue(MutableCString& out, const char* prefix) const;

 private:
  void setBuffer(IMutableCStringBuffer* buffer);

  const char* text_ = nullptr;
  IMutableCStringBuffer* buffer_ = nullptr;
};

}  // namespace QEL
