// UBJSON straight into the text library's event parser, as every UBJSON
// document of the system is read (message bodies of the hardware-access plug-in).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/memorystreamobject.h"
#include "parseeventchecker.h"
#include "qel/json.h"
#include "quietdebugoutput.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) {
    return 0;
  }
  std::vector<uint8_t> document(data, data + size);
  QEL::MemoryStreamObject stream(document.empty() ? nullptr : document.data(), static_cast<int>(document.size()));
  ParseEventChecker checker;
  const QEL::tresult result = QELUBJsonParse(&stream, &checker);
  if (checker.hasMismatch() || (result == QEL::kResultOk && !checker.isBalanced())) {
    __builtin_trap();
  }
  return 0;
}
