// The command line that a later start of the program sends over the
// single-instance socket: any bytes a local process writes. What decodes must
// encode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "instancechannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  QEL::InstanceArguments arguments;
  if (QEL::InstanceChannel::decode(bytes, arguments) && QEL::InstanceChannel::encode(arguments) != bytes) {
    std::abort();
  }
  return 0;
}
