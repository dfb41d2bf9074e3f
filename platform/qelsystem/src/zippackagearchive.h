// The files of a zip package, read through libzip. Packages come from
// anywhere a user can drop a file, so every archive is treated as hostile:
// names that climb out of the package or start at a root, more entries or
// bigger files than a package ever needs, and data that does not match its
// checksum all end in an error, never in a crash or a huge allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace QEL {

// What a package may hold at most; far above any real theme or snapshot pack.
struct ZipPackageLimits {
  uint64_t maxEntries = 20000;
  uint64_t maxEntrySize = 256ull << 20;
};

class ZipPackageArchive {
 public:
  enum class Error { kNone, kNotAZip, kDamaged, kTooManyEntries, kUnsafeName, kTooLarge, kNoSuchEntry };

  using Limits = ZipPackageLimits;

  // The archive in bytes (kept by the archive), or null with the reason.
  static std::unique_ptr<ZipPackageArchive> fromBytes(std::vector<uint8_t> bytes, Error& error,
                                                      const Limits& limits = Limits());
  ~ZipPackageArchive();
  ZipPackageArchive(const ZipPackageArchive&) = delete;
  ZipPackageArchive& operator=(const ZipPackageArchive&) = delete;

  // Names of the files inside, relative to the package's root, in archive
  // order; folders are implied by the names and not listed.
  const std::vector<std::string>& fileNames() const { return names_; }

  // The whole file; its name matches exactly.
  Error read(std::string_view name, std::vector<uint8_t>& contents) const;
  // The file's size as the directory gives it (read checks it against the
  // data); false when no file has that name.
  bool declaredSize(std::string_view name, uint64_t& size) const;

 private:
  ZipPackageArchive() = default;

  std::vector<uint8_t> bytes_;
  ::zip* archive_ = nullptr;
  Limits limits_;
  std::vector<std::string> names_;
  std::vector<uint64_t> indexes_;
  std::vector<uint64_t> sizes_;
};

// The largest entry count that an end-of-central-directory record in the
// archive's last 64 KiB declares, in its plain or its zip64 form; 0 without
// one. Reads nothing else, so it costs the same for any directory.
uint64_t zipDeclaredEntryCount(const uint8_t* bytes, size_t size);

const char* zipPackageErrorText(ZipPackageArchive::Error error);

}  // namespace QEL
