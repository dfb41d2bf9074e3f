#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

// A text of at most Capacity - 1 characters kept inside the object. Copies
// into it are cut at the capacity, never refused.
template <std::size_t Capacity>
class CoreName {
public:
  static constexpr std::size_t kMaxLength = Capacity - 1;

  CoreName() { text_[0] = 0; }
  CoreName(std::string_view text) { assign(text); }
  CoreName(const char* text) { assign(text ? std::string_view(text) : std::string_view()); }

  CoreName& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  CoreName& operator=(const char* text) {
    assign(text ? std::string_view(text) : std::string_view());
    return *this;
  }

  void assign(std::string_view text) {
    // A text with an inner NUL ends there, as its C form would.
    std::size_t length = std::min(text.size(), kMaxLength);
    std::size_t nul = text.substr(0, length).find('\0');
    if (nul != std::string_view::npos) length = nul;
    if (length > 0) std::memmove(text_, text.data(), length);
    text_[length] = 0;
  }

  // Appends what still fits behind the current text.
  CoreName& append(std::string_view text) {
    std::size_t length = size();
    std::size_t room = kMaxLength - length;
    std::size_t count = std::min(room, text.size());
    if (count > 0) std::memcpy(text_ + length, text.data(), count);
    text_[length + count] = 0;
    return *this;
  }

  const char* c_str() const { return text_; }
  std::string_view view() const { return std::string_view(text_); }
  std::size_t size() const { return std::strlen(text_); }
  bool empty() const { return text_[0] == 0; }
  char* data() { return text_; }

  bool operator==(std::string_view other) const { return view() == other; }

private:
  char text_[Capacity];
};

using CoreName32 = CoreName<32>;
using CoreName64 = CoreName<64>;
static_assert(sizeof(CoreName32) == 32 && sizeof(CoreName64) == 64);

// printf-style append: formats into a 4096-byte buffer (at most 4095
// characters), then appends what still fits. A full text stays unchanged.
CoreName32& formatAppend(CoreName32& name, const char* format, ...) __attribute__((format(printf, 2, 3)));
CoreName64& formatAppend2(CoreName64& name, const char* format, ...) __attribute__((format(printf, 2, 3)));
