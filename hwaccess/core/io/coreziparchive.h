// Reads the entries of a zip archive: the preset archives carried inside
// the plug-in, and any other archive handed to it. Archives are outside
// input: every offset and size is checked against the archive's bytes,
// deflated entries are inflated no further than their declared size, and
// each entry's CRC-32 is checked before its content is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/io/corestream.h"
#include "core/io/corezipentry.h"

class CoreZipArchive {
 public:
  // End records hide behind at most this many bytes of archive comment.
  static constexpr int kEndSearchSpan = 1024;

  // Over an archive stream, which the archive owns.
  explicit CoreZipArchive(std::unique_ptr<CoreStream> stream);
  // Over archive bytes in memory owned elsewhere (they must outlive the
  // archive and every stream it opens): read in place, without copies.
  CoreZipArchive(const void* bytes, int32_t length);
  // Over archive bytes in memory that the archive takes over.
  CoreZipArchive(std::unique_ptr<uint8_t[]> bytes, int32_t length);
  ~CoreZipArchive();
  CoreZipArchive(const CoreZipArchive&) = delete;
  CoreZipArchive& operator=(const CoreZipArchive&) = delete;

  // Reads the central directory. False when there is no stream, no end
  // record within the search span, or the directory is damaged (it then
  // lists nothing). Empty files and folders are not listed.
  bool open();

  // By name without regard to letter case; a name written with backslashes
  // finds the entry stored with slashes. Null when not listed.
  const CoreZipEntry* findEntry(std::string_view name) const;
  bool contains(std::string_view name) const { return findEntry(name) != nullptr; }

  // A read stream of the entry's content, or null when it is not listed or
  // cannot be read: an unsupported method (not 0 or 8), an encrypted entry,
  // a damaged local header, data outside the archive. A deflated entry
  // inflates on first read and fails its reads when its size or CRC-32 does
  // not match; a stored one is checked here.
  std::unique_ptr<CoreStream> openEntry(std::string_view name);
  std::unique_ptr<CoreStream> openEntryStream(const CoreZipEntry& entry);

  // The listed entries, sorted by name without regard to letter case.
  const std::vector<CoreZipEntry>& entries() const { return entries_; }

 private:
  bool findEndRecord(int64_t archiveSize, int64_t& recordOffset);
  bool readAt(int64_t offset, void* buffer, int32_t count);
  bool readEntries(const uint8_t* directory, uint32_t size, uint16_t count);
  const CoreZipEntry* findExact(std::string_view name) const;

  std::unique_ptr<CoreStream> stream_;
  const uint8_t* bytes_ = nullptr;  // the archive in memory, if it is
  int64_t length_ = 0;              // the archive's size, known once opened
  std::unique_ptr<uint8_t[]> ownedBytes_;
  std::vector<CoreZipEntry> entries_;
};
