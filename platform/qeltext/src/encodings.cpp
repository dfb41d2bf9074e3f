/*
 * Converts UTF-16 text to and from UTF-8, UTF-16 bytes of either order and single-byte text.
 * Encoding goes through encodeText, which fills a caller's buffer, ends it with zero and cuts only
 * between characters. Decoding takes three steps: byteLength settles the bytes to read,
 * decodedUnitsBound the room they may need, and decodeTextTo writes the units and returns how many
 * there are; decodeText runs all three. The functions share no state.
 */
#include "encodings.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qel/text.h"

namespace QEL::Text {
namespace {

// U+FFFD fits in one UTF-16 unit, so replacing bad input never needs more room than the input had
// bytes.
constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One character of UTF-16 text: its code point and the units it takes.
// Unpaired surrogates read as U+FFFD so that no encoder ever emits them.
struct CodePoint {
  char32_t value;
  size_t units;
};

// at must lie inside the text. The result takes one or two units, so a loop that adds them moves
// forward each time.
CodePoint readCodePoint(std::u16string_view text, size_t at) {
  char16_t unit = text[at];
  if (isHighSurrogate(unit) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    char32_t value = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[at + 1]) - 0xDC00);
    return {value, 2};
  }
  if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
    return {kReplacement, 1};
  }
  return {unit, 1};
}

int encodeSingleByte(std::u16string_view text, char* buffer, int room) {
  int written = 0;
  for (size_t at = 0; at < text.size() && written < room;) {
    CodePoint cp = readCodePoint(text, at);
    // One byte per character, not per unit: a surrogate pair becomes a single question mark.
    buffer[written++] = cp.value <= 0x7F ? char(cp.value) : '?';
    at += cp.units;
  }
  return written;
}

int utf8Length(char32_t value) {
  if (value < 0x80) return 1;
  if (value < 0x800) return 2;
  if (value < 0x10000) return 3;
  return 4;
}

int encodeUtf8(std::u16string_view text, char* buffer, int room) {
  int written = 0;
  for (size_t at = 0; at < text.size();) {
    CodePoint cp = readCodePoint(text, at);
    int need = utf8Length(cp.value);
    // Stops at the first character that does not fit, even if a shorter one follows, so the output
    // is a true beginning of the text. With room 4, a two-byte character followed by a three-byte
    // one leaves 2 bytes written.
    if (need > room - written) {
      break;  // a cut sequence would be invalid UTF-8
    }
    char32_t v = cp.value;
    auto* out = reinterpret_cast<unsigned char*>(buffer + written);
    // The lead byte takes the top bits and each further byte six more: U+20AC becomes E2 82 AC.
    switch (need) {
      case 1:
        out[0] = static_cast<unsigned char>(v);
        break;
      case 2:
        out[0] = static_cast<unsigned char>(0xC0 | (v >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        break;
      case 3:
        out[0] = static_cast<unsigned char>(0xE0 | (v >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        break;
      default:
        out[0] = static_cast<unsigned char>(0xF0 | (v >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((v >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        break;
    }
    written += need;
    at += cp.units;
  }
  return written;
}

// UTF-16 text is copied unit by unit (unpaired surrogates included, the
// encoding can carry them), but a surrogate pair is never cut in half.
int encodeUtf16(std::u16string_view text, bool bigEndian, char* buffer, int room) {
  // Halving drops an odd last byte of room.
  size_t units = std::min(text.size(), size_t(room / 2));
  // With room for two units and the text 'a' D83D DE00, the cut would fall inside the pair, so
  // only 'a' is written.
  if (units > 0 && units < text.size() && isHighSurrogate(text[units - 1]) &&
      isLowSurrogate(text[units])) {
    --units;
  }
  auto* out = reinterpret_cast<unsigned char*>(buffer);
  for (size_t i = 0; i < units; ++i) {
    // Splitting the unit by shifts gives the same bytes whatever the byte order of the machine.
    auto high = static_cast<unsigned char>(text[i] >> 8);
    auto low = static_cast<unsigned char>(text[i] & 0xFF);
    out[2 * i] = bigEndian ? high : low;
    out[2 * i + 1] = bigEndian ? low : high;
  }
  return static_cast<int>(units * 2);
}

// Invalid input becomes U+FFFD per maximal ill-formed subsequence, the
// Unicode-recommended practice, so a damaged byte never swallows the valid
// characters after it. No sequence yields more UTF-16 units than it has
// bytes, so the text is written into room made once and cut to size after.
size_t decodeUtf8To(char16_t* const begin, const unsigned char* in, size_t size) {
  char16_t* write = begin;
  size_t at = 0;
  while (at < size) {
    // Most text is ASCII: runs of it are widened many bytes at a time.
#if defined(__SSE2__)
    while (size - at >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      // The mask gathers the top bit of all 16 bytes; one set bit means a byte that is not ASCII,
      // and the slower loops below take over.
      if (_mm_movemask_epi8(chunk) != 0) {
        break;
      }
      const __m128i zero = _mm_setzero_si128();
      // Interleaving with zero bytes turns each byte into a little-endian 16-bit unit, the first
      // eight here and the other eight below.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(write), _mm_unpacklo_epi8(chunk, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(write + 8), _mm_unpackhi_epi8(chunk, zero));
      write += 16;
      at += 16;
    }
#endif
    while (size - at >= 8) {
      uint64_t chunk;
      // Copying the bytes avoids reading an integer from an address that may not be aligned for
      // it.
      std::memcpy(&chunk, in + at, sizeof chunk);
      // Tests the top bit of eight bytes at once.
      if ((chunk & 0x8080808080808080ULL) != 0) {
        break;
      }
      for (size_t index = 0; index < 8; ++index) {
        write[index] = in[at + index];
      }
      write += 8;
      at += 8;
    }
    // The loops above may have used up the text exactly, and then there is no lead byte to read.
    if (at == size) {
      break;
    }
    unsigned char lead = in[at];
    if (lead < 0x80) {
      *write++ = lead;
      ++at;
      continue;
    }
    // need counts the bytes that must follow the lead. The two limits apply to the first of them
    // only; the later ones may be anything from 0x80 to 0xBF.
    int need = 0;
    unsigned char firstLow = 0x80;
    unsigned char firstHigh = 0xBF;
    char32_t value = 0;
    // C0 and C1 could only begin overlong forms, so they fall through to the replacement, as do
    // stray continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      value = lead & 0x0F;
      if (lead == 0xE0) firstLow = 0xA0;   // overlong
      if (lead == 0xED) firstHigh = 0x9F;  // encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      value = lead & 0x07;
      if (lead == 0xF0) firstLow = 0x90;   // overlong
      if (lead == 0xF4) firstHigh = 0x8F;  // beyond U+10FFFF
    } else {
      *write++ = static_cast<char16_t>(kReplacement);
      ++at;
      continue;
    }
    size_t next = at + 1;
    int got = 0;
    for (; got < need && next < size; ++got, ++next) {
      unsigned char c = in[next];
      unsigned char low = got == 0 ? firstLow : 0x80;
      unsigned char high = got == 0 ? firstHigh : 0xBF;
      if (c < low || c > high) {
        break;
      }
      value = (value << 6) | (c & 0x3F);
    }
    // Reached when a byte does not fit and also when the text ends inside a sequence; either way
    // the bytes taken so far give one U+FFFD.
    if (got != need) {
      value = kReplacement;
    }
    // The reverse of readCodePoint: U+1F600 leaves 0xF600, which splits into D83D and DE00. Four
    // bytes make two units here.
    if (value >= 0x10000) {
      value -= 0x10000;
      *write++ = static_cast<char16_t>(0xD800 + (value >> 10));
      *write++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      *write++ = static_cast<char16_t>(value);
    }
    // next stands on the byte that broke the sequence, not behind it. E2 82 41 thus reads as one
    // U+FFFD followed by 'A'.
    at = next;
  }
  return size_t(write - begin);
}

void decodeUtf8(std::u16string& out, const unsigned char* in, size_t size) {
  out.resize(size);
  out.resize(decodeUtf8To(out.data(), in, size));
}

size_t decodeUtf16To(char16_t* out, const unsigned char* in, size_t size, bool bigEndian) {
  // An odd last byte is dropped: 5 bytes give 2 units. Surrogates are not checked, and a byte
  // order mark is kept like any other unit.
  const size_t units = size / 2;
  for (size_t i = 0; i < units; ++i) {
    unsigned first = in[2 * i];
    unsigned second = in[2 * i + 1];
    out[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return units;
}

// Without a Shift-JIS table, bytes above ASCII cannot be read faithfully;
// U+FFFD marks them rather than inventing characters.
size_t decodeSingleByteTo(char16_t* out, const unsigned char* in, size_t size, bool latin1) {
  // Latin-1 bytes equal their code points, so widening them is the whole conversion.
  if (latin1) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; size - i >= 16; i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    // Finishes the bytes left over from the blocks of 16, or does all of them where SSE2 is
    // missing.
    for (; i < size; ++i) {
      out[i] = char16_t(in[i]);
    }
    return size;
  }
  // Each byte still gives one unit, so positions in the text stay the same as in the input.
  for (size_t i = 0; i < size; ++i) {
    out[i] = in[i] < 0x80 ? char16_t(in[i]) : char16_t(kReplacement);
  }
  return size;
}

bool isWide(uint32_t encoding) { return encoding == kEncodingUtf16BE || encoding == kEncodingUtf16LE; }

size_t terminatedLength(const unsigned char* in, bool wide) {
  if (!wide) {
    return std::strlen(reinterpret_cast<const char*>(in));
  }
  size_t size = 0;
  // The end is a zero unit, not a zero byte: 'a' already holds one in either byte order. Going two
  // bytes at a time also keeps 01 00 00 02 from ending at the zeros in its middle. The text must
  // really have such a unit, as nothing else stops the loop.
  while (in[size] != 0 || in[size + 1] != 0) {
    size += 2;
  }
  return size;
}

}  // namespace

// True when the text decodes without any replacement and holds no zero byte. Empty text passes.
bool isPlainUtf8(std::string_view text) {
  auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t at = 0;
  while (at < size) {
    const unsigned char lead = in[at];
    if (lead < 0x80) {
      if (lead == 0) {
        return false;
      }
      ++at;
      continue;
    }
    // The same limits decodeUtf8 reads by: anything it would replace fails.
    int need = 0;
    unsigned char firstLow = 0x80;
    unsigned char firstHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) firstLow = 0xA0;
      if (lead == 0xED) firstHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) firstLow = 0x90;
      if (lead == 0xF4) firstHigh = 0x8F;
    } else {
      return false;
    }
    // Checked before the loop so that reading the following bytes stays inside the text. at is
    // below size here, so the subtraction cannot wrap.
    if (size - at - 1 < size_t(need)) {
      return false;
    }
    for (int got = 0; got < need; ++got) {
      const unsigned char c = in[at + 1 + size_t(got)];
      if (c < (got == 0 ? firstLow : 0x80) || c > (got == 0 ? firstHigh : 0xBF)) {
        return false;
      }
    }
    at += size_t(need) + 1;
  }
  return true;
}

void decodeUtf8Into(std::u16string& out, std::string_view text) {
  decodeUtf8(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Returns the bytes written without the terminator. A result shorter than the text gives no sign
// that it was cut.
int encodeText(std::u16string_view text, uint32_t encoding, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return 0;
  }
  if (encoding == kEncodingUtf16BE || encoding == kEncodingUtf16LE) {
    // Two bytes are set aside for the zero unit, so a buffer of one or two bytes has room for no
    // text.
    int written = encodeUtf16(text, encoding == kEncodingUtf16BE, buffer, size - 2 > 0 ? size - 2 : 0);
    // The check against size matters for a one-byte buffer, where only half of the zero unit fits.
    for (int i = written; i < size && i < written + 2; ++i) {
      buffer[i] = 0;
    }
    return written;
  }
  int room = size - 1;
  // Encodings other than UTF-16 and UTF-8 all take the single-byte path, where characters above
  // 0x7F become question marks.
  int written = encoding == kEncodingUtf8 ? encodeUtf8(text, buffer, room)
                                          : encodeSingleByte(text, buffer, room);
  buffer[written] = 0;
  return written;
}

size_t byteLength(uint32_t encoding, const char* text, int length) {
  if (text == nullptr) {
    return 0;
  }
  // A negative length means the text is zero-terminated. Any other length is taken as it is and
  // counts bytes, for UTF-16 too.
  return length < 0 ? terminatedLength(reinterpret_cast<const unsigned char*>(text), isWide(encoding)) : size_t(length);
}

// The most units size bytes can give: 7 bytes hold 3 units of UTF-16, while in the other encodings
// each byte gives at most one.
size_t decodedUnitsBound(uint32_t encoding, size_t size) { return isWide(encoding) ? size / 2 : size; }

// out must have room for decodedUnitsBound units, since the decoders do not check it. Null or
// empty text returns before out is touched.
size_t decodeTextTo(uint32_t encoding, const char* text, size_t size, char16_t* out) {
  if (text == nullptr || size == 0) {
    return 0;
  }
  auto* in = reinterpret_cast<const unsigned char*>(text);
  if (isWide(encoding)) {
    return decodeUtf16To(out, in, size, encoding == kEncodingUtf16BE);
  }
  if (encoding == kEncodingUtf8) {
    return decodeUtf8To(out, in, size);
  }
  // 'ASCI' reads as Latin-1: every byte keeps a character of its own, so
  // 8-bit text of older files is not lost.
  return decodeSingleByteTo(out, in, size, encoding == kEncodingAscii);
}

std::u16string decodeText(uint32_t encoding, const char* text, int length) {
  const size_t size = byteLength(encoding, text, length);
  std::u16string out;
  out.resize(decodedUnitsBound(encoding, size));
  // Cuts the string from the bound to the units really written, which are fewer when UTF-8
  // sequences took several bytes each.
  out.resize(decodeTextTo(encoding, text, size, out.data()));
  return out;
}

}  // namespace QEL::Text
