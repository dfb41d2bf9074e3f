// The plug-in core's byte stream. Documents are parsed from and written to
// streams, compression filters are streams, message payloads are assembled
// in memory streams and archive entries are read as streams, so every codec
// of the core speaks this one small interface.
#pragma once

#include <cstdint>

class CoreMemoryStream;

class CoreStream {
 public:
  enum Origin : int { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

  CoreStream() = default;
  CoreStream(const CoreStream&) = delete;
  CoreStream& operator=(const CoreStream&) = delete;

  // The position in bytes; -1 when the stream cannot tell.
  virtual int64_t tell() = 0;
  // Moves by offset from origin and answers the new position; -1 when the
  // stream cannot move there.
  virtual int64_t seek(int64_t offset, int origin) = 0;
  // Copies up to count bytes into buffer: the number read, 0 at the end,
  // negative on error.
  virtual int32_t read(void* buffer, int32_t count) = 0;
  // The number of bytes written (count unless the stream filled up), -1 on
  // error or when the stream is not writable.
  virtual int32_t write(const void* data, int32_t count) = 0;
  virtual ~CoreStream() = default;
  // The memory-stream face of a memory stream, null for every other stream,
  // so callers can reach the bytes without copying them.
  virtual CoreMemoryStream* memoryStream() { return nullptr; }
};
