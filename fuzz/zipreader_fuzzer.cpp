// The plug-in core's zip reader over arbitrary bytes, both in place in memory
// (as the built-in preset archives are read) and through a stream, opening
// and reading every listed entry.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/io/corememorystream.h"
#include "core/io/coreziparchive.h"

namespace {

// Entries may honestly declare up to 64 MiB; reading that much for every
// input would only slow the search down.
constexpr uint32_t kLargestEntryRead = 4u << 20;

void exercise(CoreZipArchive& archive) {
  if (!archive.open()) {
    return;
  }
  for (const CoreZipEntry& entry : archive.entries()) {
    if (archive.findEntry(entry.name) == nullptr) {
      __builtin_trap();  // every listed name must be found again
    }
    if (entry.uncompressedSize > kLargestEntryRead) {
      continue;
    }
    std::unique_ptr<CoreStream> stream = archive.openEntryStream(entry);
    if (!stream) {
      continue;
    }
    char buffer[4096];
    int64_t total = 0;
    for (int32_t got; (got = stream->read(buffer, sizeof(buffer))) > 0;) {
      total += got;
    }
    if (total > entry.uncompressedSize) {
      __builtin_trap();  // never more than the entry declares
    }
  }
  std::string backslashed = archive.entries().empty() ? std::string("A\\B") : archive.entries().front().name;
  for (char& c : backslashed) {
    c = c == '/' ? '\\' : static_cast<char>(c ^ 0x20);
  }
  archive.contains(backslashed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) {
    return 0;
  }
  const auto length = static_cast<int32_t>(size);
  CoreZipArchive inPlace(data, length);
  exercise(inPlace);

  auto stream = std::make_unique<CoreMemoryStream>();
  stream->write(data, length);
  CoreZipArchive overStream(std::move(stream));
  exercise(overStream);
  return 0;
}
