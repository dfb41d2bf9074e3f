// A zip package is any file a user drops into a snapshot or theme folder:
// open it from arbitrary bytes and read every file it lists. Whatever opens
// must list only names that stay inside the package.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zippackagearchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small limits keep each run quick; the checks are the same at any size.
  QEL::ZipPackageLimits limits;
  limits.maxEntries = 256;
  limits.maxEntrySize = 1u << 20;
  QEL::ZipPackageArchive::Error error = QEL::ZipPackageArchive::Error::kNone;
  auto archive = QEL::ZipPackageArchive::fromBytes(std::vector<uint8_t>(data, data + size), error, limits);
  if (archive == nullptr) {
    if (error == QEL::ZipPackageArchive::Error::kNone) {
      std::abort();
    }
    return 0;
  }
  std::vector<uint8_t> contents;
  for (const std::string& name : archive->fileNames()) {
    const std::string framed = "/" + name + "/";
    if (name.empty() || name.front() == '/' || framed.find("/../") != std::string::npos) {
      std::abort();
    }
    if (archive->read(name, contents) == QEL::ZipPackageArchive::Error::kNone && contents.size() > limits.maxEntrySize) {
      std::abort();
    }
  }
  return 0;
}
