// An in-memory byte stream for the text-format tests, with knobs for what
// readers and writers must cope with: short reads and writes, failing reads
// and writes, no seeking. It lives on the test's stack; retain and release
// only count, so a test can check that references are given back.
#pragma once

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "qel/bytestream.h"

namespace QEL::Testing {

class MemoryTestStream final : public IByteStream {
 public:
  explicit MemoryTestStream(std::string initial = {}) : bytes(std::move(initial)) {}
  MemoryTestStream(const MemoryTestStream&) = delete;
  MemoryTestStream& operator=(const MemoryTestStream&) = delete;

  tresult queryInterface(const UID& requested, void** obj) override {
    if (requested == kIUnknownUID || requested == IByteStream::iid || requested == kAlternateUID) {
      retain();
      *obj = static_cast<IByteStream*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return uint32_t(++references); }
  uint32_t release() override { return uint32_t(--references); }

  int read(void* destination, int count) override {
    if (failReads) {
      return -1;
    }
    const int left = static_cast<int>(bytes.size()) - position;
    const int got = std::max(0, std::min({count, left, maxRead}));
    std::memcpy(destination, bytes.data() + position, size_t(got));
    position += got;
    return got;
  }
  int write(const void* source, int count) override {
    ++writeCalls;
    count = std::min(count, maxWrite);
    if (writeLimit >= 0 && written + count > writeLimit) {
      return -1;
    }
    written += count;
    if (!keepBytes) {
      return count;
    }
    const size_t end = size_t(position) + size_t(count);
    if (end > bytes.size()) {
      bytes.resize(end);
    }
    std::memcpy(bytes.data() + position, source, size_t(count));
    position += count;
    return count;
  }
  int tell() override { return position; }
  bool isSeekable() override { return seekable; }
  int seek(int offset, int mode) override {
    if (!seekable) {
      return -1;
    }
    const int base = mode == kSeekCurrent ? position : mode == kSeekEnd ? static_cast<int>(bytes.size()) : 0;
    position = std::clamp(base + offset, 0, static_cast<int>(bytes.size()));
    return position;
  }
  void* getData() override { return bytes.data(); }
  int getLength() override { return static_cast<int>(bytes.size()); }
  bool setLength(int length) override {
    bytes.resize(size_t(std::max(0, length)));
    position = std::min(position, static_cast<int>(bytes.size()));
    return true;
  }
  bool allocate(int size) override {
    bytes.clear();
    bytes.reserve(size_t(std::max(0, size)));
    position = 0;
    return true;
  }

  std::string bytes;
  int position = 0;
  int references = 0;     // retains not yet released
  int maxRead = INT_MAX;  // at most this many bytes per read
  int maxWrite = INT_MAX; // at most this many bytes taken per write
  int writeLimit = -1;    // writes fail once they would pass this many bytes
  int written = 0;
  int writeCalls = 0;
  bool keepBytes = true;  // false: count the bytes written, keep none
  bool seekable = true;
  bool failReads = false;
};

}  // namespace QEL::Testing
