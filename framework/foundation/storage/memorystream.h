// Byte streams over memory: the abstract stream, the buffer hand-over and the
// stream over a growing owned block or over borrowed bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QEL {

// A block of bytes. An owned block lives in the text library's heap; a
// borrowed one is never freed or resized.
struct MemoryBlock {
  void* data = nullptr;
  uint32_t size = 0;     // bytes usable
  uint32_t reserve = 0;  // bytes allocated behind the size on every resize
  uint8_t owned = 0;

  // Owned: reallocates to newSize + reserve bytes keeping the contents (0
  // frees); false leaves the block as it was. Borrowed: only 0 succeeds.
  bool resize(uint32_t newSize);
  // Frees an owned block; the pointer and size are cleared.
  void free();
};
static_assert(sizeof(MemoryBlock) == 24);
static_assert(offsetof(MemoryBlock, size) == 8);
static_assert(offsetof(MemoryBlock, reserve) == 12);
static_assert(offsetof(MemoryBlock, owned) == 16);

class CoreBufferProvider;

class CoreStream {
 public:
  enum SeekMode : int { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

  virtual int32_t tell() const = 0;                            // 0
  virtual int32_t seek(int32_t offset, int mode) = 0;          // 1: the new position
  virtual int32_t read(void* destination, int32_t count) = 0;  // 2: bytes read
  virtual int32_t write(const void* source, int32_t count) = 0;  // 3: bytes written or -1
  virtual ~CoreStream() = default;                             // 4
  virtual CoreBufferProvider* getBufferProvider() { return nullptr; }  // 5
};

// Hands a stream's memory over to the caller.
class CoreBufferProvider {
 public:
  virtual ~CoreBufferProvider() = default;      // 0
  virtual int32_t detach(MemoryBlock& out) = 0;  // 1: the length of the data handed over
};

// Not reference counted: embedded in its user or made on the stack.
class MemoryStream : public CoreStream, public CoreBufferProvider {
 public:
  static constexpr uint32_t kDefaultBlockSize = 8192;
  // Positions are 32-bit signed, so no stream holds more.
  static constexpr uint32_t kMaxSize = 0x7FFFFFFF;

  // Empty, growing by blocks of kDefaultBlockSize.
  MemoryStream();
  // Over count borrowed bytes that may be read and overwritten in place but
  // never grown; null bytes or a negative count give an empty stream.
  MemoryStream(void* bytes, int32_t count);
  ~MemoryStream() override;

  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  int32_t tell() const override { return position; }
  // Unknown modes leave the position; the result is clamped to 0 .. length.
  int32_t seek(int32_t offset, int mode) override;
  int32_t read(void* destination, int32_t count) override;
  // -1 when the data does not fit and the block cannot grow (borrowed, block
  // size 0, the heap refuses, or the end would pass kMaxSize); nothing changes then.
  int32_t write(const void* source, int32_t count) override;
  CoreBufferProvider* getBufferProvider() override { return this; }

  // The block with its size set to the length; the stream is empty afterwards
  // and an owned block becomes the caller's to free.
  int32_t detach(MemoryBlock& out) override;

  int32_t getLength() const { return length; }
  const MemoryBlock& getMemoryBlock() const { return block; }

  // Moves the end of the data within the block (the position follows when
  // it lies beyond); false for a length outside 0 .. block size.
  bool setLength(int32_t newLength);
  // Resizes the block to size bytes and starts over empty; false leaves the
  // stream as it was (a borrowed block only empties).
  bool allocate(uint32_t size);

 private:
  bool grow(uint64_t end);

  MemoryBlock block;
  uint32_t blockSize;  // the growth unit; 0 = never grows
  int32_t position = 0;
  int32_t length = 0;  // the end of the written data
};

}  // namespace QEL
