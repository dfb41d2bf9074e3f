// What the user is told when a firmware update ends: the alert kind and
// text for its result code.
#pragma once

#include <cstdint>
#include <string>

namespace Gearbay {

// Alert kinds of the updater's message boxes.
namespace UpdaterAlert {
constexpr int kSuccess = 0;
constexpr int kNotice = 1;
constexpr int kError = 2;
}  // namespace UpdaterAlert

struct FirmwareResultMessage {
  int kind = UpdaterAlert::kError;
  std::string text;  // UTF-8
};

// Codes that the devices do not answer themselves but the update drivers
// pass through from the system.
constexpr int32_t kResultOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kResultClassNotRegistered = static_cast<int32_t>(0x80040154);
constexpr int32_t kResultMultipleDevices = static_cast<int32_t>(0x80075010);

FirmwareResultMessage firmwareResultMessage(int32_t code);

// A text with "%(n)" replaced by the argument.
std::string fillPlaceholder(std::string text, int n, const std::string& argument);

}  // namespace Gearbay
