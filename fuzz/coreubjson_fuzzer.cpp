// UBJSON documents of the hardware-access plug-in (message bodies 'UB' and
// 'ZB', binary settings files) through the plug-in's own reader. A document
// that reads is written back in both formats and must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/data/coreattributes.h"
#include "core/data/coredocument.h"
#include "core/io/corememorystream.h"

namespace {
std::string write(const CoreAttributes& tree, int32_t format) {
  CoreMemoryStream stream;
  if (!CoreDocumentWriter(stream, format).write(tree)) std::abort();
  return std::string(reinterpret_cast<const char*>(stream.data()), std::size_t(stream.size()));
}

bool read(const std::string& document, CoreAttributes& tree, int32_t format) {
  CoreMemoryStream stream(document.data(), int32_t(document.size()));
  return CoreDocumentReader(stream, format).read(tree);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  CoreAttributes tree;
  if (!read(std::string(reinterpret_cast<const char*>(data), size), tree, kCoreUbjson)) {
    if (!tree.empty()) std::abort();
    return 0;
  }
  for (int32_t format : {kCoreUbjson, kCoreJson}) {
    CoreAttributes back;
    std::string document = write(tree, format);
    if (!read(document, back, format)) std::abort();
    // 32-bit floats may round once; from then on the bytes are stable.
    CoreAttributes again;
    std::string second = write(back, format);
    if (!read(second, again, format) || write(again, format) != second) std::abort();
  }
  return 0;
}
