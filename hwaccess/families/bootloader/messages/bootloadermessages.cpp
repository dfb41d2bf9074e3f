/*
 * Converts messages to protobuf bytes and back and compares their kinds, reporting failure as an
 * empty string or false.
 */
#include "families/bootloader/messages/bootloadermessages.h"

#include <limits>

namespace bootloader {

bool sameMessageKind(const BootloaderMessage& a, const BootloaderMessage& b) { return a.type_case() == b.type_case(); }

std::string serialize(const BootloaderMessage& message) {
  std::string bytes;
  if (!message.SerializeToString(&bytes)) bytes.clear();
  return bytes;
}

bool parse(const uint8_t* bytes, size_t length, BootloaderMessage* message) {
  // ParseFromArray() takes an int, so a length beyond its range is refused before the cast.
  if (length > size_t(std::numeric_limits<int>::max())) return false;
  if (length == 0) {
    message->Clear();
    return true;
  }
  return message->ParseFromArray(bytes, int(length));
}

}  // namespace bootloader
