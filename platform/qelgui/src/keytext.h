// The text form of keys in command files and menus ("Ctrl+Shift+Q").
#pragma once

#include <string>

#include "qel/commands.h"

namespace QEL {

// False, key unchanged, for a text that names no key.
bool parseKeyText(KeyEvent& key, const std::string& text);
// withModifiers false writes the key alone.
std::string formatKeyText(const KeyEvent& key, bool withModifiers = true);
// Whether the key names a key at all.
bool isValidKey(const KeyEvent& key);

}  // namespace QEL
