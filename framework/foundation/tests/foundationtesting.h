// Helpers shared by the foundation tests: holding a reference for a test's
// scope and memory streams with given bytes.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/memorystreamobject.h"

namespace QEL::FoundationTesting {

// Holds one reference and gives it back at scope end.
template <class T>
struct Held {
  T* object;
  explicit Held(T* created) : object(created) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (object != nullptr) {
      object->release();
    }
  }
  T* operator->() const { return object; }
  T& operator*() const { return *object; }
  T* get() const { return object; }
};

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
