/*
 * Moves whole files between disk and memory: reading fills a new memory stream chunk by chunk and
 * rewinds it, while writing hands over all bytes in one call.
 */
#include "core/io/corewholefile.h"

#include <memory>

#include "core/io/corefilestream.h"

CoreMemoryStream* readWholeFile(const CorePath& path) {
  CoreFileStream file;
  if (!file.open(path)) {
    return nullptr;
  }
  const int64_t size = file.size();
  if (size < 0 || size > CoreMemoryStream::kMaxSize) {
    return nullptr;
  }
  auto stream = std::make_unique<CoreMemoryStream>();
  if (!stream->reserve(static_cast<int32_t>(size))) {
    return nullptr;
  }
  // Read until the end rather than trusting the size taken a moment ago.
  char chunk[65536];
  // The stream stays in a unique_ptr during the loop, so each early return frees it.
  for (;;) {
    const int32_t got = file.read(chunk, sizeof(chunk));
    if (got < 0) {
      return nullptr;
    }
    if (got == 0) {
      break;
    }
    if (stream->write(chunk, got) != got) {
      return nullptr;
    }
  }
  stream->seek(0, CoreStream::kFromStart);
  return stream.release();
}

bool writeWholeFile(const CorePath& path, const CoreMemoryStream& stream) {
  CoreFileStream file;
  if (!file.create(path)) {
    return false;
  }
  const bool written = stream.size() == 0 || file.write(stream.data(), stream.size()) == stream.size();
  // close() comes first in the condition so that it runs even after a short write.
  return file.close() && written;
}
