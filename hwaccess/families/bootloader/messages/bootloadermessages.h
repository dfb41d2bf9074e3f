#pragma once

#include <cstdint>
#include <string>

// The generated classes (global: the schema names no package).
#include "BootloaderMessage.pb.h"

namespace bootloader {

// Two messages are of one kind when they carry the same member of `type`; a
// newer request replaces an unanswered one of its kind.
bool sameMessageKind(const BootloaderMessage& a, const BootloaderMessage& b);

// The message in the protobuf wire format; empty when it cannot be written.
std::string serialize(const BootloaderMessage& message);

// False when the bytes are not a message of the schema.
bool parse(const uint8_t* bytes, size_t length, BootloaderMessage* message);

}  // namespace bootloader
