// JSON documents of the hardware-access plug-in (message bodies, settings
// files), strict and relaxed, through the plug-in's own reader. A document
// that reads is written back and must read again, reaching a fixed point.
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
  std::string input(reinterpret_cast<const char*>(data), size);
  for (int32_t format : {kCoreJson, kCoreRelaxedJson}) {
    CoreAttributes tree;
    if (!read(input, tree, format)) {
      if (!tree.empty()) std::abort();  // a failed read leaves nothing behind
      continue;
    }
    // Non-finite numbers are written as null and vanish once; after that
    // the text must be stable.
    CoreAttributes once, twice;
    if (!read(write(tree, kCoreJson), once, kCoreJson)) std::abort();
    std::string first = write(once, kCoreJson);
    if (!read(first, twice, kCoreJson) || write(twice, kCoreJson) != first) std::abort();
  }
  return 0;
}
