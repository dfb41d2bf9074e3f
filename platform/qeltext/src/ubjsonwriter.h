// The streaming UBJSON writer: one value at a time, no optimised containers,
// integers in the smallest marker that holds them, doubles as float64.
#pragma once

#include <cstdint>

#include "jsonwriterbase.h"

namespace QEL::Text {

class UBJsonWriter final : public JsonWriterBase {
 public:
  // Options are accepted and have no effect on the output.
  UBJsonWriter(IByteStream* stream, int options);

  // Marker and big-endian payload: i, U, I, l or L, the smallest that holds it.
  static void appendInteger(std::string& out, int64_t value);

 protected:
  void appendElementStart(std::string& out, const std::string& keyUtf8) override;
  void appendOpen(std::string& out, Container kind) override;
  void appendClose(std::string& out, Container kind) override;
  bool appendScalar(std::string& out, const VariantRecord& value) override;

 private:
  // The length as an integer, then the bytes (a member name; a text after its S).
  static void appendCountedText(std::string& out, const std::string& utf8);
};

}  // namespace QEL::Text
