// The key that answers a bootloader's unlock challenge (key generation 0):
// a 64-byte secret shared with the devices' bootloaders. It is never part of
// the program; it comes from a file that only its owner can read, holding the
// key as 128 hexadecimal digits:
//   $XDG_CONFIG_HOME/gearbay/dfu-unlock.key  (else ~/.config/gearbay/dfu-unlock.key)
// Tests install a key of their own instead.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sdk/base/tlstatus.h"

namespace tldfu {

using DfuUnlockKey = std::array<uint8_t, 64>;

// Where the key file is looked for.
std::string dfuUnlockKeyPath();

// Reads the key file. Refused (with a message saying why) when the file is
// missing, not a regular file, owned by another user, readable or writable
// by group or others, or not exactly 128 hexadecimal digits.
std::optional<DfuUnlockKey> readDfuUnlockKeyFile(const std::string& path, std::string& problem);

// The source the upgrade worker asks; by default the key file. Installing an
// empty function restores the file; the old source is returned.
using DfuUnlockKeySource = std::function<std::optional<DfuUnlockKey>(std::string& problem)>;
DfuUnlockKeySource setDfuUnlockKeySource(DfuUnlockKeySource source);
std::optional<DfuUnlockKey> dfuUnlockKey(std::string& problem);

}  // namespace tldfu
