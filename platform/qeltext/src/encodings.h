// Conversion between the UTF-16 text of string objects and 8-bit encodings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace QEL::Text {

// Writes text into buffer in the encoding, never more than size bytes, always
// terminated when size > 0 and cut only between whole characters. Answers the
// number of bytes written without the terminator.
int encodeText(std::u16string_view text, uint32_t encoding, char* buffer, int size);

// Decodes length bytes of text (negative: up to the terminating zero, a
// 16-bit zero for the UTF-16 encodings). Null text decodes to "".
std::u16string decodeText(uint32_t encoding, const char* text, int length);

// The pieces of decodeText for callers that decode into room of their own:
// the bytes the text takes (as decodeText reads length), the most UTF-16
// units that many bytes decode to, and the decoding itself, which writes no
// terminator and answers the units written.
size_t byteLength(uint32_t encoding, const char* text, int length);
size_t decodedUnitsBound(uint32_t encoding, size_t size);
size_t decodeTextTo(uint32_t encoding, const char* text, size_t size, char16_t* out);

// Replaces out by the UTF-8 text decoded as decodeText does, in the room out
// already has where it suffices.
void decodeUtf8Into(std::u16string& out, std::string_view text);

// True when the bytes are well-formed UTF-8 without a zero byte: decoding
// them and encoding the result as UTF-8 again gives the same bytes.
bool isPlainUtf8(std::string_view text);

}  // namespace QEL::Text
