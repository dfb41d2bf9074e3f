// Helpers shared by the foundation tests: holding a reference for a test's
// scope and memory streams with given bytes.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/memorystreamobject.h"
#include "testsupport/held.h"

namespace QEL::FoundationTesting {

using TestSupport::Held;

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
