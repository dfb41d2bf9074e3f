/*
 * Turns text into percent-encoded ASCII and back, and does the same for whole query strings held
 * in a dictionary. Both directions work on the bytes of the text in the chosen encoding, not on
 * its characters, so one character may become several escapes. The query methods split or join at
 * the delimiters and leave each key and value to encode and decode.
 */
#include "foundation/urls/urlencoding.h"

#include <climits>
#include <string>
#include <string_view>

#include "foundation/urls/urltext.h"
#include "qel/hexdigit.h"
#include "qel/textvalues.h"

namespace QEL {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The text as bytes in the encoding. A UTF-16 unit takes at most three
// bytes in UTF-8 and two in the UTF-16 encodings, whose terminator is two
// bytes wide.
std::string bytesOf(const String& text, uint32_t encoding) {
  const int length = text.length();
  // The limit keeps length * 3 + 2 within an int, the type of the size passed to writeBytes.
  // Longer text gives an empty result, just as empty text does.
  if (length <= 0 || length > (INT_MAX - 2) / 3) {
    return {};
  }
  std::string bytes(size_t(length) * 3 + 2, '\0');
  const int written = text.object()->writeBytes(encoding, bytes.data(), int(bytes.size()), 0);
  bytes.resize(written > 0 ? size_t(written) : 0);
  return bytes;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isDelimiter(char16_t c) { return c == u'&' || c == u';' || c == u'='; }

}  // namespace

String UrlEncoding::encode(const String& text) const {
  const std::string bytes = bytesOf(text, encoding);
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    // Without the unsigned cast, a byte above 0x7F could be negative and c >> 4 would index
    // outside kHexDigits.
    const auto c = static_cast<unsigned char>(byte);
    if (isUnreserved(c) || (mode == kQueryMode && (c == '-' || c == '.' || c == '_' || c == '~'))) {
      out += char(c);
    } else if (mode == kFormMode && c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High half first: in UTF-8, U+00E9 is the bytes C3 A9 and becomes "%C3%A9".
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0x0F];
    }
  }
  String result;
  result.assign(out.data(), kEncodingAscii, int(out.size()));
  return result;
}

String UrlEncoding::decode(const String& text) const {
  // The text's own characters pass through as the encoding spells them, so
  // text that was never encoded (a name typed by hand) comes back unchanged.
  const std::string bytes = bytesOf(text, encoding);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '%' && i + 2 < bytes.size()) {
      const int high = QEL::hexDigitValue(bytes[i + 1]);
      const int low = QEL::hexDigitValue(bytes[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%41", high is 4 and low is 1, giving 0x41, "A". Bytes are gathered first and
        // interpreted together at the end, so a character spread over several escapes is put
        // together again.
        out += char((high << 4) | low);
        i += 2;
        continue;
      }
    }
    // This applies in both modes. A literal plus survives a round trip because encode writes it as
    // "%2B".
    out += c == '+' ? ' ' : c;
  }
  String result;
  result.assign(out.data(), encoding, int(out.size()));
  return result;
}

String UrlEncoding::encodeParameters(const IStringDictionary& parameters) const {
  String result;
  std::u16string out;
  const int count = parameters.count();
  for (int index = 0; index < count; ++index) {
    const String key(parameters.keyAt(index));
    const String value(parameters.valueAt(index));
    if (index > 0) {
      out += u'&';
    }
    out += UrlText::view(encode(key));
    if (!value.isEmpty()) {
      out += u'=';
      out += UrlText::view(encode(value));
    }
  }
  return UrlText::make(out);
}

void UrlEncoding::decodeQuery(IStringDictionary& parameters, const String& query) const {
  parameters.removeAll();
  // rest is a view into this copy, which therefore has to outlive the loop.
  const String source(query);
  std::u16string_view rest = UrlText::view(source);
  String pendingKey;
  char16_t before = 0;
  for (;;) {
    size_t end = 0;
    while (end < rest.size() && !isDelimiter(rest[end])) {
      ++end;
    }
    // Splitting comes before decoding, so an escaped "%26" ends up as "&" inside a token and does
    // not separate pairs.
    const String token = decode(UrlText::make(rest.substr(0, end)));
    const char16_t after = end < rest.size() ? rest[end] : 0;
    if (after == u'=') {
      pendingKey = token;
    } else {
      if (before == u'=') {
        if (!pendingKey.isEmpty()) {
          parameters.set(pendingKey.object(), token.object());
        }
      } else if (!token.isEmpty()) {
        parameters.set(token.object(), nullptr);
      }
      pendingKey.clear();
    }
    before = after;
    // Checked after the token is handled, so "a=" makes one more pass with an empty token and
    // stores a with an empty value.
    if (end >= rest.size()) {
      return;
    }
    rest.remove_prefix(end + 1);
  }
}

}  // namespace QEL
