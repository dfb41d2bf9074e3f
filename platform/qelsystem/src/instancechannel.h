// The bytes that a later start of the program sends to the instance that holds
// the lock: a length-prefixed argument list. Both ends are this library, but
// the holder still reads the stream as outside input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QEL {

struct InstanceArguments {
  int32_t mode = 0;
  std::vector<std::string> arguments;
};

namespace InstanceChannel {

constexpr uint32_t kMagic = 0x47424931;  // "GBI1"
constexpr size_t kMaxBytes = 256 * 1024;
constexpr size_t kMaxArguments = 4096;
constexpr char kAccepted = 'A';

std::string encode(const InstanceArguments& arguments);
// False for a stream that is short, too long or not of this format.
bool decode(const std::string& bytes, InstanceArguments& arguments);

}  // namespace InstanceChannel
}  // namespace QEL
