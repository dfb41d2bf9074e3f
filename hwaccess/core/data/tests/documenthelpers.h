/*
 * Shortcuts for the document tests: they read a document from a string, write one to a string, and
 * offer a stream with limited room to make writes fail.
 */
#pragma once

#include <string>
#include <string_view>

#include "core/data/coreattributes.h"
#include "core/data/coredocument.h"
#include "core/io/corememorystream.h"

// Reads a document held in a string.
inline bool readDocument(std::string_view bytes, CoreAttributes& target, int32_t format) {
  CoreMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return CoreDocumentReader(stream, format).read(target);
}

// A failed write returns a marker text that matches no expected document.
inline std::string writeDocument(const CoreAttributes& source, int32_t format, uint32_t options = 0) {
  CoreMemoryStream stream;
  if (!CoreDocumentWriter(stream, format, options).write(source)) return "<failed>";
  return std::string(reinterpret_cast<const char*>(stream.data()), std::size_t(stream.size()));
}

// A stream that takes only so many bytes.
class ShortStream : public CoreStream {
public:
  explicit ShortStream(int32_t room) : room_(room) {}
  int64_t tell() override { return written_; }
  int64_t seek(int64_t, int) override { return -1; }
  int32_t read(void*, int32_t) override { return -1; }
  int32_t write(const void*, int32_t count) override {
    // With room for 10, a write of 4 is taken whole, and a following write of 8 takes 6 and
    // returns 6.
    int32_t taken = std::min(count, room_ - written_);
    written_ += taken;
    return taken;
  }

private:
  int32_t room_;
  int32_t written_ = 0;
};
