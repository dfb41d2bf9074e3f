#pragma once

#include <string>
#include <string_view>

// A device's wide text as the family's 8-bit texts hold it, cut to at most
// `limit` bytes without splitting a character.
std::string sdkText(std::u16string_view text, size_t limit = 63);
