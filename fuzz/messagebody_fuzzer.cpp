// Message bodies as they arrive from the network library: the first byte
// picks the format code, the rest is the payload. Compressed payloads are fed
// as they are, so the inflater sees hostile data and not only valid streams.
// A tree that was read is written back and must read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/storage/messageattributes.h"
#include "quietdebugoutput.h"

namespace {

constexpr uint32_t kFormatCodes[] = {
    QEL::MessageBody::kJson,
    QEL::MessageBody::kUBJson,
    QEL::MessageBody::kCompressedJson,
    QEL::MessageBody::kCompressedUBJson,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > INT32_MAX) {
    return 0;
  }
  // A copy the size of the payload, so reading one byte past it is caught.
  std::vector<uint8_t> payload(data + 1, data + size);

  QEL::MessageBody body;
  body.formatCode = kFormatCodes[data[0] % 4];
  body.sender = -1;
  body.receiver = 7;
  body.data = payload.empty() ? nullptr : payload.data();
  body.dataSize = static_cast<int32_t>(payload.size());

  QEL::MessageAttributes message;
  if (!message.loadFromData(body)) {
    return 0;
  }
  message.getID();

  QEL::MessageBodyBuffer written;
  if (!message.saveToData(written)) {
    return 0;
  }
  // What this system writes, it must be able to read.
  QEL::MessageAttributes again;
  if (!again.loadFromData(written.body)) {
    __builtin_trap();
  }
  return 0;
}
