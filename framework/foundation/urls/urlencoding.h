// The percent-encoding of Url query parameters.
#pragma once

#include <cstdint>

#include "foundation/text/string.h"
#include "qel/text.h"

namespace QEL {

class IStringDictionary;

class UrlEncoding {
 public:
  // Mode 0 keeps ASCII letters, digits and "-._~"; mode 1 keeps ASCII
  // letters and digits and writes a space as "+". Every other byte of the
  // text in the encoding becomes "%" and two upper-case hexadecimal digits.
  static constexpr int kQueryMode = 0;
  static constexpr int kFormMode = 1;

  explicit UrlEncoding(int encodingMode = kQueryMode, uint32_t textEncoding = kEncodingUtf8)
      : mode(encodingMode), encoding(textEncoding) {}

  String encode(const String& text) const;
  // "%" and two hexadecimal digits (either case) give one byte and "+" a
  // space. A "%" without two digits after it is kept as written: decoding
  // never invents a byte the text does not spell.
  String decode(const String& text) const;

  // key=value pairs joined with "&"; "=value" only for a value that is not empty.
  String encodeParameters(const IStringDictionary& parameters) const;
  // Empties the dictionary, then reads the query: tokens between "&", ";"
  // and "=" are decoded; a token before "=" is the key of the token that
  // follows it, any other token is a key with an empty value. So a=1&b;c=3
  // gives a = 1, b empty, c = 3, and a=b=c gives b = c. Empty keys are not
  // stored.
  void decodeQuery(IStringDictionary& parameters, const String& query) const;

 private:
  int mode;
  uint32_t encoding;
};

}  // namespace QEL
