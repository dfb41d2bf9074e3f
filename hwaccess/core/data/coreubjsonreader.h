#pragma once

#include <cstdint>
#include <string_view>

#include "core/data/coredocumenthandler.h"
#include "core/data/coretextbuffer.h"

class CoreStream;

// Reads UBJSON (one value at a time: no typed or counted containers, no
// high-precision numbers) into handler events. Numbers are big-endian.
class CoreUbjsonReader {
public:
  CoreUbjsonReader(CoreStream& stream, CoreDocumentHandler& handler, CoreParseErrorSink* errors);
  // True when the top-level object or array was read completely and within
  // the value budget (kCoreMaxDocumentValues).
  bool parse();

private:
  void readMarker();
  void report(const char* message);
  bool readIntegerPayload(int marker, int64_t& value);
  bool readLength(int64_t& length);
  bool readBytes(CoreTextBuffer& text, int64_t count);
  bool readObject(std::string_view key, int depth);
  bool readArray(std::string_view key, int depth);
  bool readValue(std::string_view key, int depth);
  // Counts one more value against the document's budget; false past it.
  bool countValue();

  CoreStream& stream_;
  CoreDocumentHandler& handler_;
  CoreParseErrorSink* errors_;
  bool quiet_ = false;
  int marker_ = 0;  // 0: the stream has no more bytes
  int64_t values_ = 0;
};
