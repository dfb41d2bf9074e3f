// The streaming JSON text writer (RFC 8259), compact or indented.
#pragma once

#include "jsonwriterbase.h"

namespace QEL::Text {

class JsonWriter final : public JsonWriterBase {
 public:
  static constexpr int kOptionIndented = 1;

  JsonWriter(IByteStream* stream, int options);

  // Escaped and quoted; control characters as \u00XX where no short form exists.
  static void appendQuoted(std::string& out, const std::string& utf8);
  // Always with a "." or an exponent so that it reads back as a double;
  // the shortest text that reads back as the same value.
  static void appendDouble(std::string& out, double value);

 protected:
  void appendElementStart(std::string& out, const std::string& keyUtf8) override;
  void appendOpen(std::string& out, Container kind) override;
  void appendClose(std::string& out, Container kind) override;
  bool appendScalar(std::string& out, const VariantRecord& value) override;

 private:
  void appendLineBreak(std::string& out, std::size_t level) const;

  const bool indented_;
};

}  // namespace QEL::Text
