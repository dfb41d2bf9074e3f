#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/data/coredocumenthandler.h"

class CoreStream;

// Writes handler events as UBJSON with the smallest integer markers.
// Doubles go out as 32-bit floats unless double precision is asked for.
class CoreUbjsonWriter : public CoreDocumentHandler {
public:
  explicit CoreUbjsonWriter(CoreStream& stream, bool doublePrecision = false)
      : stream_(stream), doublePrecision_(doublePrecision) {}

  void beginObject(std::string_view key) override;
  void endObject(std::string_view key) override;
  void beginArray(std::string_view key) override;
  void endArray(std::string_view key) override;
  void string(std::string_view key, std::string_view text, uint32_t flags) override;
  void boolean(std::string_view key, bool value) override;
  void real(std::string_view key, double value) override;
  void integer(std::string_view key, int64_t value) override;
  void null(std::string_view key) override;

  // False once any write fell short.
  bool succeeded() const { return ok_; }

private:
  void putMarker(char marker);
  void putName(std::string_view key);
  void putLength(std::size_t length);
  void putBytes(const void* data, std::size_t count);

  CoreStream& stream_;
  bool doublePrecision_;
  bool ok_ = true;
  std::vector<bool> containers_;  // true: an object
};
