#pragma once

#include <cstdint>
#include <string_view>

#include "core/data/coredocumenthandler.h"
#include "core/data/coretextbuffer.h"

class CoreStream;

// Reads JSON text from a stream into handler events. Relaxed mode accepts
// apostrophe quotes, unquoted member names, trailing commas, a leading plus
// sign or decimal point and hexadecimal integers. Comments (// and /* */)
// are skipped in both modes.
class CoreJsonReader {
public:
  CoreJsonReader(CoreStream& stream, CoreDocumentHandler& handler, CoreParseErrorSink* errors, bool relaxed);
  // True when the top-level object or array was read completely and within
  // the value budget (kCoreMaxDocumentValues); what follows it is not
  // examined.
  bool parse();

private:
  void start();
  void advance();
  void skipBlanks();
  void report(const char* message);
  bool readObject(std::string_view key, int depth);
  bool readArray(std::string_view key, int depth);
  bool readValue(std::string_view key, int depth);
  bool readString(CoreTextBuffer& text, bool isName);
  bool readEscape(CoreTextBuffer& text);
  bool readHex4(uint32_t& unit);
  bool readNumber(std::string_view key);
  bool readLiteral(const char* rest);
  // Counts one more value against the document's budget; false past it.
  bool countValue();

  CoreStream& stream_;
  CoreDocumentHandler& handler_;
  CoreParseErrorSink* errors_;
  bool relaxed_;
  bool quiet_ = false;
  int cur_ = 0;  // 0: the end of input
  int64_t consumed_ = 0;
  int64_t values_ = 0;
  bool overBudget_ = false;
  int32_t fill_ = 0;
  int32_t position_ = 0;
  unsigned char buffer_[4096];
};
