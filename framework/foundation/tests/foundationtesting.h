// Helpers shared by the foundation tests: holding a reference for a test's
// scope and memory streams with given bytes.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/storage/memorystreamobject.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"
#include "testsupport/held.h"

namespace QEL::FoundationTesting {

using TestSupport::Held;

// Values as the tests put them into lists; texts are read as UTF-8.
inline Variant intValue(int64_t value) {
  Variant result;
  result.setInt(value);
  return result;
}

inline Variant floatValue(double value) {
  Variant result;
  result.setFloat(value);
  return result;
}

inline Variant textValue(const char* text) {
  Variant result;
  result.setString(String(text, kEncodingUtf8));
  return result;
}

// A new stream (one reference) holding the bytes, positioned at its start.
inline MemoryStreamObject* streamOf(const std::string& bytes) {
  MemoryStreamObject* stream = MemoryStreamObject::create();
  stream->write(bytes.data(), static_cast<int>(bytes.size()));
  stream->seek(0, IByteStream::kSeekSet);
  return stream;
}

// Everything a memory stream holds; Stream is a MemoryStreamObject or an IByteStream.
template <class Stream>
std::string bytesOf(Stream& stream) {
  return std::string(static_cast<const char*>(stream.getData()), size_t(stream.getLength()));
}

}  // namespace QEL::FoundationTesting
