/*
 * Formats printf-style text into bounded buffers and sends it to the debug output, and turns
 * colours into text. The variadic functions pass their va_list down to formatToBufferV, which
 * makes the vsnprintf call and handles its errors. debugWarning formats its text once, prints it
 * through debugPrintf and then reports it to the system.
 */
#include "foundation/text/textoutput.h"

#include <cstdio>
#include <cstring>

#include "foundation/base/modulehandle.h"
#include "foundation/text/string.h"
#include "qel/graphics.h"
#include "qel/system.h"

namespace QEL {

// The result is the untruncated length, so a value of size or more means the text was cut. A null
// buffer is accepted only with size 0, which measures the text without writing.
int formatToBufferV(char* buffer, size_t size, const char* format, va_list arguments) {
  if (format == nullptr || (buffer == nullptr && size != 0)) {
    return -1;
  }
  const int result = std::vsnprintf(buffer, size, format, arguments);
  if (result < 0) {
    if (size != 0) {
      buffer[0] = '\0';
    }
    return -1;
  }
  return result;
}

int formatToBuffer(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = formatToBufferV(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

// Emptying the buffer first covers a null format, which formatToBufferV rejects without touching
// the buffer.
void formatBounded(char (&buffer)[kFormatBufferSize], const char* format, va_list arguments) {
  // One byte of the buffer is held back from the limit, so the text stops at
  // kFormatBufferSize - 2 characters.
  buffer[0] = '\0';
  formatToBufferV(buffer, kFormatBufferSize - 1, format, arguments);
}

// Without a graphics helper the zeroed buffer gives empty text.
void colorToString(uint32_t colour, String& out) {
  char text[255] = {};
  if (IGraphicsHelper* helper = QELGetGraphicsHelper()) {
    helper->colorToText(colour, text, sizeof text, 1);
  }
  text[sizeof text - 1] = '\0';
  out.assign(text, kEncodingAscii);
}

void debugPrintf(const char* format, ...) {
  char text[kFormatBufferSize];
  va_list arguments;
  va_start(arguments, format);
  formatBounded(text, format, arguments);
  va_end(arguments);
  QELDebugPrintCString(text);
}

void debugWarning(const char* format, ...) {
  char text[kFormatBufferSize];
  va_list arguments;
  va_start(arguments, format);
  formatBounded(text, format, arguments);
  va_end(arguments);

  size_t length = std::strlen(text);
  // One warning, one line: what follows must not run on in the same line.
  debugPrintf(length > 0 && text[length - 1] == '\n' ? "### Warning: %s" : "### Warning: %s\n", text);

  // Runs only after printing, which still needed the line break. "low\n\n" is reported as "low",
  // and text made only of line breaks as "".
  while (length > 0 && text[length - 1] == '\n') {
    text[--length] = '\0';
  }
  const String warning(text, kEncodingAscii);
  QELDebugReportWarning(mainModuleHandle, warning.object());
}

}  // namespace QEL
