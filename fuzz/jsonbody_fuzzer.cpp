// JSON message bodies: the same bytes as a 'JM' body and, compressed, as a
// 'ZM' body must read to the same tree (see bodyformchecker.h).
#include <cstddef>
#include <cstdint>

#include "bodyformchecker.h"
#include "quietdebugoutput.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return BodyFormChecker::check(data, size, QEL::MessageBody::kJson, QEL::MessageBody::kCompressedJson);
}
