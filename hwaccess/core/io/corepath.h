// A narrow path of at most 255 characters, the length every path of the
// plug-in core is held to. A text that does not fit is cut, but the path
// remembers it: every file operation refuses a cut path, so two long names
// can never silently end up addressing the same shorter file.
#pragma once

#include <cstdint>
#include <string_view>

class CorePath {
 public:
  static constexpr int kCapacity = 255;
  static constexpr char kSeparator = '/';

  CorePath() = default;
  CorePath(const char* text) { assign(text); }  // NOLINT: paths are written as texts
  CorePath(std::string_view text) { assign(text); }  // NOLINT

  CorePath& assign(std::string_view text);
  // Appends a separator unless the path is empty or already ends with one
  // (either slash counts), then the component.
  CorePath& append(std::string_view component);
  // Appends the text as it stands (an extension, a suffix).
  CorePath& appendText(std::string_view text);

  const char* c_str() const { return text_; }
  std::string_view view() const { return {text_, length_}; }
  int length() const { return static_cast<int>(length_); }
  bool empty() const { return length_ == 0; }
  // True once any assignment or append had to cut text off.
  bool isTruncated() const { return truncated_; }
  // A path that file operations may use: not empty and not cut.
  bool isUsable() const { return length_ > 0 && !truncated_; }

  bool operator==(const CorePath& other) const { return view() == other.view() && truncated_ == other.truncated_; }

 private:
  char text_[kCapacity + 1] = {};
  uint16_t length_ = 0;
  bool truncated_ = false;
};
