// The UTF-16 string object handed out by this library; it also answers the
// text formatter, which appends to the same text.
#pragma once

#include <new>

#include <atomic>
#include <string>
#include <string_view>

#include "qel/text.h"

namespace QEL::Text {

class StringObject final : public IStringObject, public ITextFormatter {
 public:
  // Immortal objects (the shared empty string and the constant strings) are
  // never freed. Their retain and release answer this count, which is never
  // 2, so every copy-on-write holder clones them instead of changing them.
  static constexpr uint32_t kImmortalCount = 0x40000000;

  enum class Lifetime { Counted, Immortal };

  explicit StringObject(std::u16string text = {}, Lifetime lifetime = Lifetime::Counted);
  StringObject(const StringObject&) = delete;
  StringObject& operator=(const StringObject&) = delete;

  // New counted objects (one reference) whose text lies in the same block
  // as the object: one allocation instead of two. Throw std::bad_alloc.
  static StringObject* make(std::u16string_view text);
  // The 8-bit text in the encoding, read as decodeText reads it.
  static StringObject* makeDecoded(uint32_t encoding, const char* text, int length);

  // Every string object lives in the framework heap; those of make() in a
  // block larger than the object.
  static void* operator new(size_t size) {
    void* block = core_malloc(size);
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    return block;
  }
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return core_malloc(size); }
  static void operator delete(void* block) { core_free(block); }

  // The text of any string object, also one made elsewhere; null reads as "".
  static std::u16string_view textOf(const IStringObject* object);

  // Not through the interface, for the parser that reuses one object: the
  // text becomes the UTF-8 text decoded, in the room the object already has.
  void assignUtf8(std::string_view text);
  // Someone besides the caller holds a reference.
  bool isShared() const { return count_.load(std::memory_order_acquire) != 1; }

  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override;
  uint32_t release() override;

  bool isEmpty() const override;
  int length() const override;
  int writeBytes(uint32_t encoding, char* buffer, int size, int flags) const override;
  int compare(const IStringObject* other, int flags) const override;
  bool equals(const IStringObject* other) const override;
  IStringObject* substring(int start, int count) const override;
  IStringTokenizer* split(const IStringObject* separator, int flags) const override;
  IStringObject* clone() const override;
  const char16_t* characters() const override;
  void assignChars(const char16_t* text, int length) override;
  void assignBytes(uint32_t encoding, const char* text, int length) override;
  void appendChars(const char16_t* text, int count) override;
  void append(const IStringObject* other) override;
  void insert(int index, const IStringObject* other) override;

  tresult readDouble(double& value) const override;
  tresult readInt64(int64_t& value) const override;
  void appendInt(int64_t value, int width) override;
  void appendHex(int64_t value, int width) override;
  void appendDouble(double value, int decimals) override;
  void appendFormatted(const IStringObject* format, const VariantRecord* args, int count) override;

 private:
  struct InBlock {};
  StringObject(InBlock, char16_t* characters);
  ~StringObject() = default;

  // The text to read, wherever it is.
  std::u16string_view view() const {
    return blockText_ != nullptr ? std::u16string_view(blockText_, blockSize_) : std::u16string_view(text_);
  }
  // The text to change: a text in the block moves to text_ first (the block
  // keeps its old characters, so a source read from there stays valid).
  std::u16string& text();
  void appendText(std::u16string_view text);

  std::u16string text_;
  // The text behind the object in its block, until the first change; null
  // when the text is text_.
  const char16_t* blockText_ = nullptr;
  size_t blockSize_ = 0;
  std::atomic<uint32_t> count_{1};
  const bool immortal_;
};

}  // namespace QEL::Text
