/*
 * Builds a path in a fixed buffer that stays zero-terminated; all text enters through
 * appendText(), which cuts what does not fit and records the loss until the next assign().
 */
#include "core/io/corepath.h"

#include <cstring>

CorePath& CorePath::assign(std::string_view text) {
  length_ = 0;
  text_[0] = '\0';
  truncated_ = false;
  return appendText(text);
}

CorePath& CorePath::appendText(std::string_view text) {
  // A zero byte would end the text early and so address another file.
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) {
    text = text.substr(0, zero);
    truncated_ = true;
  }
  // At length 250 the room is 5, so a 10-character text loses its last 5.
  size_t room = kCapacity - length_;
  if (text.size() > room) {
    truncated_ = true;
  } else {
    room = text.size();
  }
  std::memcpy(text_ + length_, text.data(), room);
  length_ = static_cast<uint16_t>(length_ + room);
  text_[length_] = '\0';
  return *this;
}

CorePath& CorePath::append(std::string_view component) {
  if (length_ > 0 && text_[length_ - 1] != '/' && text_[length_ - 1] != '\\') {
    appendText(std::string_view(&kSeparator, 1));
  }
  return appendText(component);
}
