#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/data/coredocumenthandler.h"

class CoreStream;

// Writes handler events as JSON text: pretty (one item per line, "\r\n"
// line breaks, a tab per level) or compact (no line breaks or indentation).
// Names and texts are written as UTF-8: bytes that form no character become
// U+FFFD.
class CoreJsonWriter : public CoreDocumentHandler {
public:
  CoreJsonWriter(CoreStream& stream, bool compact) : stream_(stream), compact_(compact) {}

  void beginObject(std::string_view key) override;
  void endObject(std::string_view key) override;
  void beginArray(std::string_view key) override;
  void endArray(std::string_view key) override;
  void string(std::string_view key, std::string_view text, uint32_t flags) override;
  void boolean(std::string_view key, bool value) override;
  void real(std::string_view key, double value) override;
  void integer(std::string_view key, int64_t value) override;
  void null(std::string_view key) override;

  // Writes what is buffered; true when every byte reached the stream.
  bool flush();

private:
  void put(std::string_view text);
  void putEscaped(std::string_view text);
  void separator();
  void indent();
  bool inObject() const;
  void keyPart(std::string_view key, bool valueEmpty);
  void begin(std::string_view key, char bracket);
  void end(char bracket);

  CoreStream& stream_;
  bool compact_;
  bool first_ = true;
  bool failed_ = false;
  int32_t depth_ = 0;
  std::vector<bool> containers_;  // true: an object
  int32_t fill_ = 0;
  char buffer_[4096];
};
