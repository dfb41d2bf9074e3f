// Conversions of the SDK's wide texts, which are UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace korsdk {

// UTF-16 to UTF-8. The conversion stops at the first unpaired surrogate, as
// the users of device filter texts expect; complete tells whether it ran to
// the end.
std::string utf16ToUtf8(std::u16string_view text, bool* complete = nullptr);

// 8-bit characters widened one to one (Latin-1).
std::u16string widenLatin1(std::string_view text);

}  // namespace korsdk
