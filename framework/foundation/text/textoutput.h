// Bounded printf-style formatting, colour text and the debug output.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace QEL {

class String;

// The buffer of the formatted outputs; they keep at most kFormatBufferSize - 2
// characters, always terminated.
constexpr int kFormatBufferSize = 4096;

// Formats into buffer with the standard bounded printf behaviour (always
// terminated when size > 0); answers the full length of the formatted text,
// or -1 on a formatting error.
int formatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int formatToBufferV(char* buffer, size_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

// Formats at most kFormatBufferSize - 2 characters into buffer; the text is
// empty on a formatting error.
void formatBounded(char (&buffer)[kFormatBufferSize], const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));

// out = the colour's text from the graphics helper ("#RRGGBB", plus "AA"
// when not opaque).
void colorToString(uint32_t colour, String& out);

// Writes the formatted text to the debug output.
void debugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints "### Warning: <text>" and reports the text, without its trailing
// line breaks, as a warning of the application module.
void debugWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace QEL
