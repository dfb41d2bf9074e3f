// UBJSON straight into the text library's event parser, as every UBJSON
// document of the system is read (message bodies of the hardware-access plug-in).
#include <cstddef>
#include <cstdint>

#include "parseeventchecker.h"
#include "qel/json.h"
#include "quietdebugoutput.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return checkParse(data, size, QELUBJsonParse);
}
