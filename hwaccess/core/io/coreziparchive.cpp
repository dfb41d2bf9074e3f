/*
 * Lists the central directory of a zip archive and turns single entries into readable streams.
 * open() comes first: it sets length_, which bounds each later read, finds the end record and
 * fills entries_, sorted for binary search. Opening an entry then leads from the lookup through
 * the local header to the data, which is either wrapped in a stream that inflates later or, if
 * stored, checked at once. When bytes_ is set the data is taken straight from memory; otherwise it
 * goes through stream_, whose position moves with each read.
 */
#include "core/io/coreziparchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/io/corelazyinflatestream.h"
#include "core/io/corezlibstream.h"
#include "core/io/corememorystream.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kDirectorySignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr int kEndSize = 22;
constexpr int kDirectoryHeaderSize = 46;
constexpr int kLocalHeaderSize = 30;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kEncrypted = 0x0001;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Zip fields are little-endian and may start at any address, so they are assembled byte by byte:
// 50 4B 05 06 gives 0x06054B50. The casts come before the shifts because a byte of 0x80 or more
// shifted by 24 would not fit a signed int.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Byte-wise comparison without regard to ASCII letter case.
int compareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = lower(static_cast<unsigned char>(a[i]));
    const unsigned char y = lower(static_cast<unsigned char>(b[i]));
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

uint32_t crcOf(const uint8_t* data, size_t size) { return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), data, size)); }

}  // namespace

CoreZipArchive::CoreZipArchive(std::unique_ptr<CoreStream> stream) : stream_(std::move(stream)) {}

// For a length of zero or less bytes_ stays null, so nothing is later read through the pointer
// directly.
CoreZipArchive::CoreZipArchive(const void* bytes, int32_t length)
    : stream_(std::make_unique<CoreMemoryStream>(bytes, length)),
      bytes_(length > 0 ? static_cast<const uint8_t*>(bytes) : nullptr) {}

// The delegated constructor stores the raw address while the parameter still owns the array.
// Moving the unique_ptr afterwards does not move the array, so bytes_ stays valid.
CoreZipArchive::CoreZipArchive(std::unique_ptr<uint8_t[]> bytes, int32_t length)
    : CoreZipArchive(static_cast<const void*>(bytes.get()), length) {
  ownedBytes_ = std::move(bytes);
}

CoreZipArchive::~CoreZipArchive() = default;

bool CoreZipArchive::readAt(int64_t offset, void* buffer, int32_t count) {
  // Subtracting on the right keeps a huge offset from overflowing a sum. With length_ 100 and
  // count 30, offset 70 is the last one accepted; a count above length_ makes the right side
  // negative, so no offset passes.
  if (offset < 0 || count < 0 || offset > length_ - count) {
    return false;
  }
  if (bytes_ != nullptr) {
    std::memcpy(buffer, bytes_ + offset, static_cast<size_t>(count));
    return true;
  }
  if (stream_->seek(offset, CoreStream::kFromStart) != offset) {
    return false;
  }
  int32_t got = 0;
  // A stream may deliver fewer bytes than asked for, so reading goes on until count is reached; an
  // early end is a failure.
  while (got < count) {
    const int32_t n = stream_->read(static_cast<uint8_t*>(buffer) + got, count - got);
    if (n <= 0) {
      return false;
    }
    got += n;
  }
  return true;
}

bool CoreZipArchive::findEndRecord(int64_t archiveSize, int64_t& recordOffset) {
  if (archiveSize < kEndSize) {
    return false;
  }
  // One read of the tail, searched backwards, finds the same record as
  // reading it in record-sized blocks would, including a signature that
  // would straddle two blocks.
  const int32_t span = static_cast<int32_t>(std::min<int64_t>(archiveSize, kEndSearchSpan));
  const int64_t start = archiveSize - span;
  std::vector<uint8_t> tail(static_cast<size_t>(span));
  if (!readAt(start, tail.data(), span)) {
    return false;
  }
  // Begins at the last place where a full 22-byte record fits, so the signature nearest the end
  // wins. With a span of 1024, at runs from 1002 down to 0.
  for (int32_t at = span - kEndSize; at >= 0; --at) {
    if (le32(tail.data() + at) == kEndSignature) {
      recordOffset = start + at;
      return true;
    }
  }
  return false;
}

bool CoreZipArchive::open() {
  entries_.clear();
  if (!stream_) {
    return false;
  }
  // The cast holds because both constructors that can set bytes_ create stream_ as a
  // CoreMemoryStream. length_ must be known before findEndRecord runs, since readAt checks against
  // it.
  length_ = bytes_ != nullptr ? static_cast<CoreMemoryStream*>(stream_.get())->size()
                              : stream_->seek(0, CoreStream::kFromEnd);
  int64_t recordOffset = 0;
  uint8_t record[kEndSize];
  if (length_ < 0 || !findEndRecord(length_, recordOffset) || !readAt(recordOffset, record, kEndSize)) {
    return false;
  }
  const uint16_t entriesOnDisk = le16(record + 8);
  const uint32_t directorySize = le32(record + 12);
  const uint32_t directoryOffset = le32(record + 16);
  // The sum is made in 64 bits: in 32 bits, an offset of 0xFFFFFFF0 and a size of 0x20 would wrap
  // to 0x10 and pass.
  if (static_cast<int64_t>(directoryOffset) + directorySize > length_) {
    return false;
  }
  bool listed = false;
  if (bytes_ != nullptr) {
    listed = readEntries(bytes_ + directoryOffset, directorySize, entriesOnDisk);
  } else {
    // The size was checked against the archive above, so this allocation is
    // bounded by the bytes really present.
    std::vector<uint8_t> directory(directorySize);
    listed = readAt(directoryOffset, directory.data(), static_cast<int32_t>(directorySize)) &&
             readEntries(directory.data(), directorySize, entriesOnDisk);
  }
  if (!listed) {
    // readEntries may have added some entries before it met the damage.
    entries_.clear();
  }
  return listed;
}

// Walks records of varying length: a 46-byte header with a 10-byte name, 4 extra bytes and no
// comment moves at on by 60. The header is checked to fit before its fields are read, and the
// whole record before its name is used.
bool CoreZipArchive::readEntries(const uint8_t* directory, uint32_t size, uint16_t count) {
  entries_.reserve(count);
  uint64_t at = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (at + kDirectoryHeaderSize > size) {
      return false;
    }
    const uint8_t* header = directory + at;
    if (le32(header) != kDirectorySignature) {
      return false;
    }
    const uint16_t nameLength = le16(header + 28);
    const uint16_t extraLength = le16(header + 30);
    const uint16_t commentLength = le16(header + 32);
    const uint64_t next = at + kDirectoryHeaderSize + nameLength + extraLength + commentLength;
    if (next > size) {
      return false;
    }
    CoreZipEntry entry;
    const char* name = reinterpret_cast<const char*>(header + kDirectoryHeaderSize);
    // Only the kept name is cut to kMaxName; the step to the next record still uses the full
    // nameLength.
    std::string_view text(name, std::min<size_t>(nameLength, CoreZipEntry::kMaxName));
    // Without a NUL, find answers npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    entry.name.assign(text);
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    entry.flags = le16(header + 8);
    entry.method = le16(header + 10);
    entry.crc32 = le32(header + 16);
    entry.compressedSize = le32(header + 20);
    entry.uncompressedSize = le32(header + 24);
    entry.localHeaderOffset = le32(header + 42);
    // Folders and empty files have no data to read.
    if (entry.compressedSize != 0) {
      entries_.push_back(std::move(entry));
    }
    at = next;
  }
  // Sorted once, and stably, so the archive's order decides between names
  // that differ only in letter case.
  std::stable_sort(entries_.begin(), entries_.end(), [](const CoreZipEntry& a, const CoreZipEntry& b) {
    return compareNoCase(a.name, b.name) < 0;
  });
  return true;
}

// Needs entries_ sorted by this same comparison. lower_bound stops at the first equal name, so of
// "A.txt" and "a.txt" the one listed earlier in the archive is found.
const CoreZipEntry* CoreZipArchive::findExact(std::string_view name) const {
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), name,
                                      [](const CoreZipEntry& listed, std::string_view wanted) {
                                        return compareNoCase(listed.name, wanted) < 0;
                                      });
  return found != entries_.end() && compareNoCase(found->name, name) == 0 ? &*found : nullptr;
}

const CoreZipEntry* CoreZipArchive::findEntry(std::string_view name) const {
  // Listed names were cut to the same length, so a longer name could not match uncut.
  name = name.substr(0, std::min(name.size(), CoreZipEntry::kMaxName));
  if (const CoreZipEntry* found = findExact(name)) {
    return found;
  }
  // Listed names hold no backslashes, so a name with one needs the second search; without one,
  // that search would only repeat the first.
  if (name.find('\\') == std::string_view::npos) {
    return nullptr;
  }
  std::string slashed(name);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return findExact(slashed);
}

std::unique_ptr<CoreStream> CoreZipArchive::openEntry(std::string_view name) {
  const CoreZipEntry* entry = findEntry(name);
  return entry != nullptr ? openEntryStream(*entry) : nullptr;
}

std::unique_ptr<CoreStream> CoreZipArchive::openEntryStream(const CoreZipEntry& entry) {
  if (!stream_ || (entry.method != kStored && entry.method != kDeflated) || (entry.flags & kEncrypted) != 0) {
    return nullptr;
  }
  uint8_t local[kLocalHeaderSize];
  // The encrypted bit is tested here again because the local header can disagree with the
  // directory.
  if (!readAt(entry.localHeaderOffset, local, kLocalHeaderSize) || le32(local) != kLocalSignature ||
      (le16(local + 6) & kEncrypted) != 0) {
    return nullptr;
  }
  // The local header's own sizes may be zero (data descriptor); the central
  // directory's are used.
  const int64_t dataOffset =
      static_cast<int64_t>(entry.localHeaderOffset) + kLocalHeaderSize + le16(local + 26) + le16(local + 28);
  // The first test keeps the size within reach of the int32_t cast below. The second uses the
  // local header's name and extra lengths, which may differ from the directory's.
  if (entry.compressedSize > static_cast<uint32_t>(CoreMemoryStream::kMaxSize) ||
      dataOffset > length_ - static_cast<int64_t>(entry.compressedSize)) {
    return nullptr;
  }
  const auto count = static_cast<int32_t>(entry.compressedSize);

  if (entry.method == kDeflated) {
    if (entry.uncompressedSize > CoreInflateStream::kDefaultLimit) {
      return nullptr;
    }
    std::unique_ptr<CoreLazyInflateStream> inflating;
    if (bytes_ != nullptr) {
      // Window bits of -15 select raw deflate, since zip entries carry no zlib header.
      inflating = CoreLazyInflateStream::overView(bytes_ + dataOffset, count, -15, entry.uncompressedSize);
    } else {
      // The copy lets the stream inflate later without going back to stream_, whose position other
      // entries move.
      std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[static_cast<size_t>(count)]);
      if (!copy || !readAt(dataOffset, copy.get(), count)) {
        return nullptr;
      }
      inflating = CoreLazyInflateStream::overOwned(std::move(copy), count, -15, entry.uncompressedSize);
    }
    inflating->requireExact(entry.crc32);
    return inflating;
  }

  // Stored: the data is the content, so it must have the content's size.
  if (entry.compressedSize != entry.uncompressedSize) {
    return nullptr;
  }
  std::unique_ptr<CoreMemoryStream> content;
  if (bytes_ != nullptr) {
    content = std::make_unique<CoreMemoryStream>(bytes_ + dataOffset, count);
  } else {
    content = std::make_unique<CoreMemoryStream>();
    if (!content->reserve(count)) {
      return nullptr;
    }
    std::vector<uint8_t> copy(static_cast<size_t>(count));
    if (!readAt(dataOffset, copy.data(), count) || content->write(copy.data(), count) != count) {
      return nullptr;
    }
    // Writing left the position at the end, where a reader would find nothing.
    content->seek(0, CoreStream::kFromStart);
  }
  if (crcOf(content->data(), static_cast<size_t>(content->size())) != entry.crc32) {
    return nullptr;
  }
  return content;
}
