#pragma once

#include <cstddef>
#include <string_view>

// What starts a text: a whole UTF-8 character, or bytes that cannot begin
// one (the longest piece that could still have been completed, at least one
// byte, as Unicode recommends replacing by a single U+FFFD).
struct CoreUtf8Step {
  std::size_t length = 0;
  bool valid = false;
};

// The step at the start of a non-empty text.
CoreUtf8Step coreUtf8Step(std::string_view text);

// The longest prefix of at most `limit` bytes that does not split a
// character. Bytes that are no character count one by one.
std::size_t coreUtf8CutLength(std::string_view text, std::size_t limit);

// The replacement character in UTF-8.
inline constexpr std::string_view kCoreUtf8Replacement = "\xEF\xBF\xBD";
