/*
 * Parses JSON from a stream by recursive descent and sends each item to a handler as soon as it is
 * read, so events may already be out when the parse fails and only the final result tells whether
 * they count. One character of lookahead, cur_, drives every decision; there is no way to step
 * back, and 0 in it means the end of the input. Objects and arrays recurse through readValue,
 * which passes the nesting depth on, while one count of values runs across the whole document.
 * Relaxed mode adds single quotes, unquoted names, trailing commas, hexadecimal numbers, a leading
 * plus and a leading decimal point.
 */
#include "core/data/corejsonreader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/io/corestream.h"

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Picks the shortest UTF-8 form by size of the code. 0x20AC, for example, takes the three-byte
// branch and becomes E2 82 AC. Surrogates must be resolved by the caller, as they would be encoded
// here like other codes.
void appendUtf8(CoreTextBuffer& text, uint32_t code) {
  char bytes[4];
  std::size_t count;
  if (code < 0x80) {
    bytes[0] = char(code);
    count = 1;
  } else if (code < 0x800) {
    bytes[0] = char(0xC0 | (code >> 6));
    bytes[1] = char(0x80 | (code & 0x3F));
    count = 2;
  } else if (code < 0x10000) {
    bytes[0] = char(0xE0 | (code >> 12));
    bytes[1] = char(0x80 | ((code >> 6) & 0x3F));
    bytes[2] = char(0x80 | (code & 0x3F));
    count = 3;
  } else {
    bytes[0] = char(0xF0 | (code >> 18));
    bytes[1] = char(0x80 | ((code >> 12) & 0x3F));
    bytes[2] = char(0x80 | ((code >> 6) & 0x3F));
    bytes[3] = char(0x80 | (code & 0x3F));
    count = 4;
  }
  text.append(bytes, count);
}

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// U+FFFD, put in place of a surrogate half that has no partner.
constexpr uint32_t kReplacement = 0xFFFD;

// Longest number text accepted; real documents never come near it.
constexpr std::size_t kMaxNumberLength = 1024;

// The power of ten of a number's first significant digit (0 for 1 to 9.99,
// -1 for 0.1 to 0.99, ...), the exponent held within a billion either way
// however long it is; 0 when every digit is zero. Out of the range of a
// double, its sign tells an overflow from an underflow: the mantissa's
// digits alone cannot, as a fraction with many zeros in front shows.
int64_t decimalOrder(const std::string& integerDigits, const std::string& fractionDigits,
                     const std::string& exponentDigits, bool exponentNegative) {
  // Clamping after each digit keeps the product near ten billion at most, so a long run of
  // exponent digits cannot overflow the 64 bits.
  constexpr int64_t kBound = 1000000000;
  int64_t exponent = 0;
  for (char digit : exponentDigits) exponent = std::min(kBound, exponent * 10 + (digit - '0'));
  if (exponentNegative) exponent = -exponent;
  std::size_t integerStart = integerDigits.find_first_not_of('0');
  // "00123" has its first significant digit at index 2 of 5, which gives order 2, as in 1.23e2.
  if (integerStart != std::string::npos) return int64_t(integerDigits.size() - integerStart) - 1 + exponent;
  std::size_t fractionStart = fractionDigits.find_first_not_of('0');
  // For 0.0005 the fraction "0005" has three zeros in front, which gives order -4.
  if (fractionStart != std::string::npos) return -int64_t(fractionStart) - 1 + exponent;
  return 0;
}

}  // namespace

CoreJsonReader::CoreJsonReader(CoreStream& stream, CoreDocumentHandler& handler, CoreParseErrorSink* errors,
                               bool relaxed)
    : stream_(stream), handler_(handler), errors_(errors), relaxed_(relaxed) {}

// Loads the first block and the lookahead; an empty or failed read leaves cur_ at 0. The value
// count and the budget mark are not reset, so a reader object serves a single document.
void CoreJsonReader::start() {
  fill_ = stream_.read(buffer_, sizeof buffer_);
  position_ = 0;
  cur_ = fill_ > 0 ? buffer_[0] : 0;
}

// Refills the buffer as soon as its last character is passed, so cur_ is valid on return. Once a
// read brings nothing, the stream is not asked again and consumed_ stands still.
void CoreJsonReader::advance() {
  if (fill_ <= 0) {
    cur_ = 0;
    return;
  }
  ++consumed_;
  if (++position_ >= fill_) {
    fill_ = stream_.read(buffer_, sizeof buffer_);
    position_ = 0;
  }
  cur_ = fill_ > 0 ? buffer_[position_] : 0;
}

// Stays silent while quiet_ is set, that is, while a container tries for an item that may rightly
// be absent, as in an empty object or array.
void CoreJsonReader::report(const char* message) {
  if (!quiet_ && errors_) errors_->report(consumed_, message);
}

bool CoreJsonReader::countValue() {
  // The value that reaches the limit exactly is still accepted; the next one is refused.
  if (values_ >= kCoreMaxDocumentValues) {
    // Sticky: an array that takes a failed first element for its end must
    // not make the document look complete.
    if (!overBudget_) {
      overBudget_ = true;
      // The refusal may come during a quiet attempt, so silence is lifted to let this message out.
      // overBudget_ keeps it from being repeated.
      quiet_ = false;
      report("Document holds too many values.");
    }
    return false;
  }
  ++values_;
  return true;
}

// Comments count as blanks, in strict mode as well. An unclosed block comment ends with the input.
void CoreJsonReader::skipBlanks() {
  for (;;) {
    if (cur_ == ' ' || cur_ == '\t' || cur_ == '\n' || cur_ == '\r') {
      advance();
    } else if (cur_ == '/') {
      advance();
      if (cur_ == '/') {
        while (cur_ != 0 && cur_ != '\n' && cur_ != '\r') advance();
      } else if (cur_ == '*') {
        advance();
        for (;;) {
          if (cur_ == 0) break;
          if (cur_ == '*') {
            advance();
            if (cur_ == '/') {
              advance();
              break;
            }
          } else {
            advance();
          }
        }
      } else {
        report("Invalid start of comment: // or /* expected.");
      }
    } else {
      return;
    }
  }
}

bool CoreJsonReader::parse() {
  start();
  skipBlanks();
  // A top-level object that fails is a failed document; it is not read
  // again as something else.
  if (cur_ == '{') return readObject({}, 0) && !overBudget_;
  if (cur_ == '[') return readArray({}, 0) && !overBudget_;
  report("Object or array expected. Btw, UTF-8 BOM is unsupported.");
  return false;
}

// Counts the object before its begin event, so a refused one sends nothing. The key must stay
// valid until the end event; it does, because the enclosing object reads its next name only after
// this call returns.
bool CoreJsonReader::readObject(std::string_view key, int depth) {
  skipBlanks();
  if (cur_ != '{') return false;
  // The root has depth 0, so 256 nested containers pass and the 257th is refused.
  if (depth >= kCoreMaxDocumentDepth) {
    report("Document nested too deeply.");
    return false;
  }
  if (!countValue()) return false;
  advance();
  handler_.beginObject(key);
  // One buffer serves all the names of this object. The key given to the handler is a view into it
  // and lasts only until the next name is read.
  CoreTextBuffer name;
  // In "{}" there is no name to read. The attempt is made quietly, and the closing brace then
  // decides whether the object is complete.
  quiet_ = true;
  if (!readString(name, true)) {
    quiet_ = false;
    handler_.endObject(key);
    skipBlanks();
    if (cur_ != '}') return false;
    advance();
    return true;
  }
  for (;;) {
    quiet_ = false;
    skipBlanks();
    if (cur_ != ':') {
      report("\":\" expected for key.");
      return false;
    }
    advance();
    if (!readValue(name.view(), depth + 1)) return false;
    skipBlanks();
    if (cur_ != ',') {
      // The end event goes out before the brace is checked, so a handler can see a closed object
      // although the parse fails.
      handler_.endObject(key);
      skipBlanks();
      if (cur_ != '}') return false;
      advance();
      return true;
    }
    advance();
    if (relaxed_) {
      skipBlanks();
      if (cur_ == '}') {
        advance();
        handler_.endObject(key);
        return true;
      }
    }
    if (!readString(name, true)) {
      report("Expected \" after \",\".");
      return false;
    }
  }
}

// Finds an empty array by trying to read a value: in "[]" the bracket is no value, readNumber
// fails without a message, and the check for the closing bracket succeeds.
bool CoreJsonReader::readArray(std::string_view key, int depth) {
  skipBlanks();
  if (cur_ != '[') return false;
  if (depth >= kCoreMaxDocumentDepth) {
    report("Document nested too deeply.");
    return false;
  }
  if (!countValue()) return false;
  advance();
  handler_.beginArray(key);
  quiet_ = true;
  bool first = true;
  for (;;) {
    if (!readValue({}, depth + 1)) {
      quiet_ = false;
      // Only the first element may be missing; after a comma a failed value fails the array.
      if (first) break;
      report("Expected value after \",\".");
      return false;
    }
    first = false;
    skipBlanks();
    if (cur_ != ',') {
      quiet_ = false;
      break;
    }
    advance();
    if (relaxed_) {
      skipBlanks();
      if (cur_ == ']') {
        advance();
        handler_.endArray(key);
        return true;
      }
    }
  }
  handler_.endArray(key);
  skipBlanks();
  if (cur_ != ']') return false;
  advance();
  return true;
}

// Takes the whole word, first letter included. Characters matched before a mismatch stay consumed.
// What follows the word is left to the caller, so in "[truex]" the array fails at the x.
bool CoreJsonReader::readLiteral(const char* rest) {
  for (; *rest; ++rest) {
    if (cur_ != *rest) return false;
    advance();
  }
  return true;
}

// Scalars are counted once read and before their event is sent; containers count themselves.
// Whatever starts no other kind of value goes to readNumber, which reports the error if it is no
// number either.
bool CoreJsonReader::readValue(std::string_view key, int depth) {
  skipBlanks();
  switch (cur_) {
    case '\'':
      if (!relaxed_) break;
      [[fallthrough]];
    case '"': {
      CoreTextBuffer text;
      if (!readString(text, false) || !countValue()) return false;
      handler_.string(key, text.view(), 0);
      return true;
    }
    case '[':
      return readArray(key, depth);
    case '{':
      return readObject(key, depth);
    case 't':
      if (!readLiteral("true") || !countValue()) return false;
      handler_.boolean(key, true);
      return true;
    case 'f':
      if (!readLiteral("false") || !countValue()) return false;
      handler_.boolean(key, false);
      return true;
    case 'n':
      if (!readLiteral("null") || !countValue()) return false;
      handler_.null(key);
      return true;
    default:
      break;
  }
  return readNumber(key);
}

// Replaces the content of text with the decoded string. Bytes between the quotes are copied as
// they are, line breaks included, and only escapes are converted. False also when the buffer
// refuses a byte.
bool CoreJsonReader::readString(CoreTextBuffer& text, bool isName) {
  skipBlanks();
  text.clear();
  int quote;
  if (cur_ == '"') {
    quote = '"';
  } else if (relaxed_ && cur_ == '\'') {
    quote = '\'';
  } else if (relaxed_ && isName) {
    // An unquoted name runs up to the colon, which stays for the object.
    if (cur_ == '}' || cur_ == 0) return false;
    while (cur_ != ':') {
      if (cur_ == 0) {
        report("Unexpected end of string.");
        return false;
      }
      if (!text.append(char(cur_))) return false;
      advance();
    }
    return true;
  } else {
    report(relaxed_ ? "'\"' or ''' expected when reading string." : "'\"' expected when reading string.");
    return false;
  }
  advance();
  for (;;) {
    if (cur_ == 0) {
      report("Unexpected end of string.");
      return false;
    }
    // Only the kind of quote that opened the string closes it, so relaxed 'a"b' yields a"b.
    if (cur_ == quote) {
      advance();
      return true;
    }
    if (cur_ == '\\') {
      advance();
      if (!readEscape(text)) return false;
      continue;
    }
    if (!text.append(char(cur_))) return false;
    advance();
  }
}

// Reads "u" and four hexadecimal digits.
bool CoreJsonReader::readHex4(uint32_t& unit) {
  // Steps over the "u". Four digits fill 16 bits at most: "00e9" gives 0xE9.
  advance();
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hexValue(cur_);
    if (digit < 0) {
      report("4 hex digits expected after \\u.");
      return false;
    }
    unit = unit * 16 + uint32_t(digit);
    advance();
  }
  return true;
}

// The current character is the one after the backslash.
bool CoreJsonReader::readEscape(CoreTextBuffer& text) {
  char plain;
  switch (cur_) {
    case '"': plain = '"'; break;
    case '\'': plain = '\''; break;
    case '/': plain = '/'; break;
    case '\\': plain = '\\'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': {
      uint32_t unit;
      if (!readHex4(unit)) return false;
      if (isLowSurrogate(unit)) {
        appendUtf8(text, kReplacement);
      } else if (!isHighSurrogate(unit)) {
        appendUtf8(text, unit);
      } else if (cur_ != '\\') {
        appendUtf8(text, kReplacement);  // a high half without its partner
      } else {
        advance();
        if (cur_ != 'u') {
          appendUtf8(text, kReplacement);
          // The backslash is already consumed, which is just the state this function expects, so
          // the second escape is decoded in the normal way after the replacement.
          return readEscape(text);
        }
        uint32_t low;
        if (!readHex4(low)) return false;
        if (isLowSurrogate(low)) {
          // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
          appendUtf8(text, kReplacement);
          // The second unit is no low half, so the two are handled separately: D83D followed by
          // 0041 gives the replacement and "A".
          appendUtf8(text, isHighSurrogate(low) ? kReplacement : low);
        }
      }
      return true;
    }
    case 0:
      report("Unexpected end of string.");
      return false;
    default:
      advance();  // an unknown escape drops both characters
      return true;
  }
  advance();
  return text.append(plain);
}

// Sends a whole number that fits 64 signed bits as an integer, and one with a point or an exponent
// as a real, so "1e2" arrives as 100.0. Leading zeros are accepted.
bool CoreJsonReader::readNumber(std::string_view key) {
  skipBlanks();
  bool negative = false;
  if (cur_ == '-') {
    negative = true;
    advance();
  } else if (relaxed_) {
    skipBlanks();
    if (cur_ == '+') advance();
  }

  // The number is gathered as text and converted once, so that digits
  // beyond 64 bits and any exponent cost neither undefined behaviour nor
  // time in proportion to the exponent's value.
  std::string integerDigits, fractionDigits, exponentDigits;
  // The limit covers the three parts together and is tested after each digit, which bounds the
  // memory a long number can take.
  auto tooLong = [&] {
    return integerDigits.size() + fractionDigits.size() + exponentDigits.size() > kMaxNumberLength;
  };
  while (isDigit(cur_)) {
    integerDigits += char(cur_);
    advance();
    if (tooLong()) {
      report("Number too long.");
      return false;
    }
  }
  if (integerDigits.empty() && !(relaxed_ && cur_ == '.')) {
    report("Digit 0..9 expected when reading number.");
    return false;
  }

  if (relaxed_) {
    skipBlanks();
    if (cur_ == 'x') {
      // Only zeros may stand before the x.
      if (integerDigits.empty() || integerDigits.find_first_not_of('0') != std::string::npos) return false;
      advance();
      uint64_t value = 0;
      int significant = 0;
      for (int digit = hexValue(cur_); digit >= 0; digit = hexValue(cur_)) {
        // Leading zeros are not counted, so any number of them may precede the 16 digits that fill
        // 64 bits.
        if (value != 0 || digit != 0) ++significant;
        if (significant > 16) return false;  // wider than 64 bits
        value = value * 16 + uint64_t(digit);
        advance();
      }
      if (!countValue()) return false;
      // The 64 bits are taken as a signed value: sixteen F digits give -1, and -0x10 gives -16.
      handler_.integer(key, int64_t(negative ? 0 - value : value));
      return true;
    }
  }

  bool isReal = false;
  skipBlanks();
  if (cur_ == '.') {
    isReal = true;
    advance();
    while (isDigit(cur_)) {
      fractionDigits += char(cur_);
      advance();
      if (tooLong()) {
        report("Number too long.");
        return false;
      }
    }
  }
  bool exponentNegative = false;
  skipBlanks();
  if (cur_ == 'e' || cur_ == 'E') {
    isReal = true;
    advance();
    skipBlanks();
    if (cur_ == '-') {
      exponentNegative = true;
      advance();
    } else if (cur_ == '+') {
      advance();
    }
    while (isDigit(cur_)) {
      exponentDigits += char(cur_);
      advance();
      if (tooLong()) {
        report("Number too long.");
        return false;
      }
    }
  }

  if (!isReal) {
    uint64_t magnitude = 0;
    bool overflow = false;
    for (char digit : integerDigits) {
      // Tests before multiplying, because unsigned arithmetic would wrap unnoticed. After
      // 1844674407370955161 a digit 5 still fits, while a 6 is an overflow.
      if (magnitude > (std::numeric_limits<uint64_t>::max() - uint64_t(digit - '0')) / 10) {
        overflow = true;
        break;
      }
      magnitude = magnitude * 10 + uint64_t(digit - '0');
    }
    // The negative range reaches one further: -9223372036854775808 is an integer, the same digits
    // without the sign become a double.
    uint64_t limit = negative ? uint64_t(1) << 63 : uint64_t(std::numeric_limits<int64_t>::max());
    if (!overflow && magnitude <= limit) {
      if (!countValue()) return false;
      // Negating while still unsigned avoids signed overflow for the lowest value.
      handler_.integer(key, negative ? int64_t(0 - magnitude) : int64_t(magnitude));
      return true;
    }
    // Too wide for an integer: delivered as the nearest double.
  }

  std::string text;
  // The four extra characters are the "0" for a missing integer part, the point and "e-".
  text.reserve(integerDigits.size() + fractionDigits.size() + exponentDigits.size() + 4);
  text += integerDigits.empty() ? "0" : integerDigits;
  if (!fractionDigits.empty()) text += '.' + fractionDigits;
  if (!exponentDigits.empty()) text += (exponentNegative ? "e-" : "e") + exponentDigits;
  double value = 0.0;
  // from_chars ignores the locale, so the point is the decimal separator everywhere. The sign is
  // left out of the text and applied at the end.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  (void)end;
  // from_chars leaves value unchanged in this case, so the result is chosen here. 0.001e400 has
  // order -3 + 400 = 397 and becomes infinity; 1e-400 has order -400 and becomes zero.
  if (error == std::errc::result_out_of_range) {
    value = decimalOrder(integerDigits, fractionDigits, exponentDigits, exponentNegative) > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (error != std::errc()) {
    report("Digit 0..9 expected when reading number.");
    return false;
  }
  if (!countValue()) return false;
  handler_.real(key, negative ? -value : value);
  return true;
}
