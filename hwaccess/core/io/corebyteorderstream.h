// Fixed-size numbers over a CoreStream in a chosen byte order: the zip
// records are little-endian, UBJSON numbers big-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/io/corestream.h"

class CoreByteOrderStream {
 public:
  // swapBytes: swap every number between the machine's order and the data's.
  CoreByteOrderStream(CoreStream& stream, bool swapBytes) : stream_(stream), swap_(swapBytes) {}

  static CoreByteOrderStream littleEndian(CoreStream& stream) {
    return CoreByteOrderStream(stream, std::endian::native != std::endian::little);
  }
  static CoreByteOrderStream bigEndian(CoreStream& stream) {
    return CoreByteOrderStream(stream, std::endian::native != std::endian::big);
  }

  CoreStream& stream() { return stream_; }
  bool swapsBytes() const { return swap_; }

  // Each read is all or nothing: false when the stream ends early or fails
  // (the value is then left unchanged).
  bool read(uint8_t& value) { return readRaw(value); }
  bool read(int8_t& value) { return readRaw(value); }
  bool read(uint16_t& value) { return readRaw(value); }
  bool read(int16_t& value) { return readRaw(value); }
  bool read(uint32_t& value) { return readRaw(value); }
  bool read(int32_t& value) { return readRaw(value); }
  bool read(uint64_t& value) { return readRaw(value); }
  bool read(int64_t& value) { return readRaw(value); }
  bool read(float& value) { return readRaw(value); }
  bool read(double& value) { return readRaw(value); }

  // True when the stream took every byte.
  bool write(uint8_t value) { return writeRaw(value); }
  bool write(int8_t value) { return writeRaw(value); }
  bool write(uint16_t value) { return writeRaw(value); }
  bool write(int16_t value) { return writeRaw(value); }
  bool write(uint32_t value) { return writeRaw(value); }
  bool write(int32_t value) { return writeRaw(value); }
  bool write(uint64_t value) { return writeRaw(value); }
  bool write(int64_t value) { return writeRaw(value); }
  bool write(float value) { return writeRaw(value); }
  bool write(double value) { return writeRaw(value); }

 private:
  template <typename T>
  void order(unsigned char (&bytes)[sizeof(T)]) const {
    if (swap_) {
      for (size_t i = 0; i < sizeof(T) / 2; ++i) {
        const unsigned char keep = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = keep;
      }
    }
  }

  template <typename T>
  bool readRaw(T& value) {
    unsigned char bytes[sizeof(T)];
    // A stream may hand out fewer bytes than asked before its end.
    int32_t got = 0;
    while (got < static_cast<int32_t>(sizeof(T))) {
      const int32_t n = stream_.read(bytes + got, static_cast<int32_t>(sizeof(T)) - got);
      if (n <= 0) {
        return false;
      }
      got += n;
    }
    order<T>(bytes);
    std::memcpy(&value, bytes, sizeof(T));
    return true;
  }

  template <typename T>
  bool writeRaw(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    order<T>(bytes);
    return stream_.write(bytes, sizeof(T)) == static_cast<int32_t>(sizeof(T));
  }

  CoreStream& stream_;
  bool swap_;
};
