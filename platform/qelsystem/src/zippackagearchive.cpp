#include "zippackagearchive.h"

#include <zip.h>

#include <algorithm>

namespace QEL {
namespace {

// A name is safe when it stays inside the package wherever it is unpacked:
// no root, no drive letter, no back-slashes (which some tools treat as
// folders) and no ".." segment.
bool isSafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      (name.size() > 1 && name[1] == ':')) {
    return false;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) {
      end = name.size();
    }
    if (name.substr(start, end - start) == "..") {
      return false;
    }
    start = end + 1;
  }
  return true;
}

uint64_t readLittleEndian(const uint8_t* at, int size) {
  uint64_t value = 0;
  for (int index = size - 1; index >= 0; --index) {
    value = (value << 8) | at[index];
  }
  return value;
}

}  // namespace

uint64_t zipDeclaredEntryCount(const uint8_t* bytes, size_t size) {
  // The end record (22 bytes) lies behind at most 65,535 bytes of comment.
  // Every record found there counts, not only the one a reader would take:
  // a count that no reader uses costs nothing to look at, and refusing on it
  // keeps this from having to guess which one libzip believes.
  constexpr size_t kEndRecordSize = 22;
  constexpr size_t kLocatorSize = 20;
  constexpr size_t kZip64EndRecordSize = 56;
  if (size < kEndRecordSize) {
    return 0;
  }
  const size_t lowest = size > kEndRecordSize + 0xFFFF ? size - kEndRecordSize - 0xFFFF : 0;
  uint64_t largest = 0;
  for (size_t at = size - kEndRecordSize + 1; at-- > lowest;) {
    const uint8_t* record = bytes + at;
    if (readLittleEndian(record, 4) != 0x06054B50) {
      continue;
    }
    largest = std::max({largest, readLittleEndian(record + 8, 2), readLittleEndian(record + 10, 2)});
    // Its zip64 form: a locator right before it names the zip64 end record.
    if (at < kLocatorSize || readLittleEndian(record - kLocatorSize, 4) != 0x07064B50) {
      continue;
    }
    const uint64_t zip64At = readLittleEndian(record - kLocatorSize + 8, 8);
    if (size < kZip64EndRecordSize || zip64At > size - kZip64EndRecordSize ||
        readLittleEndian(bytes + zip64At, 4) != 0x06064B50) {
      continue;
    }
    largest = std::max({largest, readLittleEndian(bytes + zip64At + 24, 8), readLittleEndian(bytes + zip64At + 32, 8)});
  }
  return largest;
}

std::unique_ptr<ZipPackageArchive> ZipPackageArchive::fromBytes(std::vector<uint8_t> bytes, Error& error,
                                                                const Limits& limits) {
  std::unique_ptr<ZipPackageArchive> result(new ZipPackageArchive());
  result->bytes_ = std::move(bytes);
  result->limits_ = limits;
  error = Error::kNotAZip;
  if (result->bytes_.empty()) {
    return nullptr;
  }
  // libzip reads the whole directory when it opens an archive, which for a
  // few million entries costs seconds and hundreds of megabytes: the count
  // the end record declares is refused before that.
  if (zipDeclaredEntryCount(result->bytes_.data(), result->bytes_.size()) > limits.maxEntries) {
    error = Error::kTooManyEntries;
    return nullptr;
  }
  zip_error_t sourceError;
  zip_error_init(&sourceError);
  zip_source_t* source = zip_source_buffer_create(result->bytes_.data(), result->bytes_.size(), 0, &sourceError);
  zip_error_fini(&sourceError);
  if (source == nullptr) {
    return nullptr;
  }
  zip_error_t openError;
  zip_error_init(&openError);
  result->archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &openError);
  const int code = zip_error_code_zip(&openError);
  zip_error_fini(&openError);
  if (result->archive_ == nullptr) {
    zip_source_free(source);
    error = code == ZIP_ER_NOZIP ? Error::kNotAZip : Error::kDamaged;
    return nullptr;
  }
  const zip_int64_t count = zip_get_num_entries(result->archive_, 0);
  if (count < 0) {
    error = Error::kDamaged;
    return nullptr;
  }
  if (static_cast<uint64_t>(count) > limits.maxEntries) {
    error = Error::kTooManyEntries;
    return nullptr;
  }
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(result->archive_, index, ZIP_FL_ENC_GUESS, &info) != 0 ||
        (info.valid & ZIP_STAT_NAME) == 0 || (info.valid & ZIP_STAT_SIZE) == 0) {
      error = Error::kDamaged;
      return nullptr;
    }
    std::string_view name(info.name);
    if (!isSafeName(name)) {
      error = Error::kUnsafeName;
      return nullptr;
    }
    if (name.back() == '/') {
      continue;
    }
    if (info.size > limits.maxEntrySize) {
      error = Error::kTooLarge;
      return nullptr;
    }
    result->names_.emplace_back(name);
    result->indexes_.push_back(index);
    result->sizes_.push_back(info.size);
  }
  error = Error::kNone;
  return result;
}

ZipPackageArchive::~ZipPackageArchive() {
  if (archive_ != nullptr) {
    zip_discard(archive_);
  }
}

bool ZipPackageArchive::declaredSize(std::string_view name, uint64_t& size) const {
  const auto found = std::find(names_.begin(), names_.end(), name);
  if (found == names_.end()) {
    return false;
  }
  size = sizes_[static_cast<size_t>(found - names_.begin())];
  return true;
}

ZipPackageArchive::Error ZipPackageArchive::read(std::string_view name, std::vector<uint8_t>& contents) const {
  contents.clear();
  size_t position = 0;
  while (position < names_.size() && names_[position] != name) {
    ++position;
  }
  if (position == names_.size()) {
    return Error::kNoSuchEntry;
  }
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(archive_, indexes_[position], 0, &info) != 0 || (info.valid & ZIP_STAT_SIZE) == 0) {
    return Error::kDamaged;
  }
  if (info.size > limits_.maxEntrySize) {
    return Error::kTooLarge;
  }
  zip_file_t* file = zip_fopen_index(archive_, indexes_[position], 0);
  if (file == nullptr) {
    return Error::kDamaged;
  }
  // The declared size is only a claim: read one byte more to see that the
  // data ends where it says, and let libzip check the checksum at the end.
  // The buffer grows with what arrives, so a few bytes claiming gigabytes
  // cost a few bytes.
  const uint64_t wanted = info.size + 1;
  constexpr size_t kFirstChunk = 64 * 1024;
  std::vector<uint8_t> data;
  size_t filled = 0;
  bool failed = false;
  while (filled < wanted) {
    if (filled == data.size()) {
      const uint64_t grown = std::min<uint64_t>(wanted, std::max<uint64_t>(kFirstChunk, uint64_t{data.size()} * 2));
      data.resize(static_cast<size_t>(grown));
    }
    const zip_int64_t got = zip_fread(file, data.data() + filled, data.size() - filled);
    if (got < 0) {
      failed = true;
      break;
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<size_t>(got);
  }
  zip_fclose(file);
  if (failed || filled != info.size) {
    return Error::kDamaged;
  }
  data.resize(filled);
  contents = std::move(data);
  return Error::kNone;
}

const char* zipPackageErrorText(ZipPackageArchive::Error error) {
  switch (error) {
    case ZipPackageArchive::Error::kNone:
      return "no error";
    case ZipPackageArchive::Error::kNotAZip:
      return "the file is not a zip package";
    case ZipPackageArchive::Error::kDamaged:
      return "the zip package is damaged";
    case ZipPackageArchive::Error::kTooManyEntries:
      return "the zip package holds more files than a package may";
    case ZipPackageArchive::Error::kUnsafeName:
      return "the zip package names a file outside itself";
    case ZipPackageArchive::Error::kTooLarge:
      return "a file in the zip package is larger than a package file may be";
    case ZipPackageArchive::Error::kNoSuchEntry:
      return "the zip package holds no such file";
  }
  return "unknown zip package error";
}

}  // namespace QEL
