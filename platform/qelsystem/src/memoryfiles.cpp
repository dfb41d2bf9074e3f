/*
 * Implements files as byte vectors in a map keyed by host and path. openStream finds or adds the
 * entry and gives the stream a shared pointer to it, after which reads and writes no longer touch
 * the map. Two kinds of mutex divide the work: the store's guards the map, and each file's guards
 * its bytes. Where both are held, the store's is taken first, and new code must keep that order to
 * avoid deadlock.
 */
#include "memoryfiles.h"

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qel/refcountedobject.h"
#include "readonlybytestream.h"
#include "virtualfilenames.h"

namespace QEL {

namespace {

struct MemoryFile {
  std::mutex mutex;
  std::vector<uint8_t> bytes;
};

using Key = std::pair<std::string, std::string>;  // host, path

struct Store {
  std::mutex mutex;
  std::map<Key, std::shared_ptr<MemoryFile>> files;
};

// Allocated once and never deleted, so the files stay reachable while static objects are being
// destroyed.
Store& store() {
  static Store* const shared = new Store();
  return *shared;
}

// Fails for an unreadable Url, another protocol or a name that staysInside refuses; key is then
// left unchanged. An empty path passes, and openStream refuses it itself.
bool keyOf(const IUrlBase& url, Key& key) {
  VirtualFileNames::Parts parts;
  if (!VirtualFileNames::read(url, parts) || parts.protocol != "memory" || !VirtualFileNames::staysInside(parts.name)) {
    return false;
  }
  key = Key(std::move(parts.host), std::move(parts.name));
  return true;
}

// One open stream on a file. Position and access rights belong to the stream, while the bytes are
// shared, so the length can change between two calls.
class MemoryFileStream final : public RefCountedObject<IByteStream> {
 public:
  MemoryFileStream(std::shared_ptr<MemoryFile> file, bool readable, bool writable)
      : file_(std::move(file)), readable_(readable), writable_(writable) {}

  int read(void* destination, int count) override {
    if (!readable_ || destination == nullptr || count <= 0) {
      return 0;
    }
    std::lock_guard<std::mutex> lock(file_->mutex);
    const size_t size = file_->bytes.size();
    // The position can lie past the end after the file was shortened or emptied through another
    // stream; this also keeps the subtraction below from wrapping.
    if (size_t(position_) >= size) {
      return 0;
    }
    const size_t taken = std::min(size_t(count), size - size_t(position_));
    std::memcpy(destination, file_->bytes.data() + position_, taken);
    position_ += int(taken);
    return int(taken);
  }

  int write(const void* source, int count) override {
    // The last test keeps position_ + count within int. Failure is -1, while writing zero bytes
    // succeeds with 0.
    if (!writable_ || count < 0 || (source == nullptr && count > 0) || count > INT_MAX - position_) {
      return -1;
    }
    std::lock_guard<std::mutex> lock(file_->mutex);
    const size_t end = size_t(position_) + size_t(count);
    // Growing fills any gap with zeros: with 4 bytes in the file and the position at 10, writing 2
    // makes it 12 long and bytes 4 to 9 zero.
    if (file_->bytes.size() < end) {
      file_->bytes.resize(end);
    }
    if (count > 0) {
      std::memcpy(file_->bytes.data() + position_, source, size_t(count));
    }
    position_ += count;
    return count;
  }

  int tell() override { return position_; }
  bool isSeekable() override { return true; }
  int seek(int offset, int mode) override {
    // getLength takes the file's mutex, which is not recursive, so seek must not hold it here. A
    // negative target is returned as the failure and leaves the position alone.
    const int target = seekPosition(position_, getLength(), offset, mode);
    if (target >= 0) {
      position_ = target;
    }
    return target;
  }
  // Other streams may grow the file meanwhile, so its bytes are not handed out.
  void* getData() override { return nullptr; }
  int getLength() override {
    std::lock_guard<std::mutex> lock(file_->mutex);
    return int(std::min(file_->bytes.size(), size_t(INT_MAX)));
  }
  bool setLength(int length) override {
    if (!writable_ || length < 0) {
      return false;
    }
    std::lock_guard<std::mutex> lock(file_->mutex);
    // Does not move any stream's position, even if that now lies past the end.
    file_->bytes.resize(size_t(length));
    return true;
  }
  bool allocate(int size) override {
    if (!writable_ || size < 0) {
      return false;
    }
    std::lock_guard<std::mutex> lock(file_->mutex);
    // Reserves capacity only; getLength stays the same.
    file_->bytes.reserve(size_t(size));
    return true;
  }

 protected:
  void* otherInterface(const UID& requested) override {
    return requested == IByteStream::kAlternateUID ? static_cast<IByteStream*>(this) : nullptr;
  }

 private:
  ~MemoryFileStream() override = default;

  const std::shared_ptr<MemoryFile> file_;
  const bool readable_;
  const bool writable_;
  int position_ = 0;
};

}  // namespace

MemoryFiles& MemoryFiles::instance() {
  static MemoryFiles* const files = new MemoryFiles();
  return *files;
}

IByteStream* MemoryFiles::openStream(const IUrlBase& url, int mode, int /*options*/) {
  Key key;
  if (!keyOf(url, key) || key.second.empty()) {
    return nullptr;
  }
  const bool writable = (mode & FileOpenMode::kWrite) != 0;
  // The create flag counts only together with write; with read alone, a missing file is not made.
  const bool creating = writable && (mode & FileOpenMode::kCreate) != 0;
  const bool readable = (mode & FileOpenMode::kRead) != 0;
  if (!writable && !readable) {
    return nullptr;
  }
  Store& shared = store();
  std::shared_ptr<MemoryFile> file;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto found = shared.files.find(key);
    if (found == shared.files.end()) {
      if (!creating) {
        return nullptr;
      }
      found = shared.files.emplace(key, std::make_shared<MemoryFile>()).first;
    }
    // This shared pointer keeps the file alive once the store's lock is gone, even if removeFile
    // erases the entry before the stream exists.
    file = found->second;
  }
  // Empties an existing file for its other open streams too, since they share these bytes.
  if (creating) {
    std::lock_guard<std::mutex> lock(file->mutex);
    file->bytes.clear();
  }
  return new MemoryFileStream(std::move(file), readable, writable);
}

bool MemoryFiles::getFileInfo(FileInfo& info, const IUrlBase& url) {
  info = FileInfo{};
  Key key;
  if (!keyOf(url, key)) {
    return false;
  }
  Store& shared = store();
  std::lock_guard<std::mutex> lock(shared.mutex);
  const auto found = shared.files.find(key);
  if (found != shared.files.end()) {
    std::lock_guard<std::mutex> fileLock(found->second->mutex);
    info.fileSize = int64_t(found->second->bytes.size());
    return true;
  }
  // A folder is a path that some file's path continues with "/".
  const std::string prefix = key.second.empty() ? std::string() : key.second + "/";
  // Keys sort by host and then path, so the first key not below the prefix is the only one to
  // test. With "a/b.txt" stored, "a" is a folder, but "ab" stored alone does not make it one. An
  // empty path matches any file of the host.
  const auto next = shared.files.lower_bound(Key(key.first, prefix));
  if (next != shared.files.end() && next->first.first == key.first &&
      next->first.second.compare(0, prefix.size(), prefix) == 0) {
    info.flags = FileInfo::kFolder;
    return true;
  }
  return false;
}

bool MemoryFiles::removeFile(const IUrlBase& url, int /*mode*/) {
  Key key;
  if (!keyOf(url, key)) {
    return false;
  }
  Store& shared = store();
  std::lock_guard<std::mutex> lock(shared.mutex);
  // Erases the name only. Creating the same path again makes a new file, unconnected to streams
  // still open on the old one.
  return shared.files.erase(key) > 0;
}

}  // namespace QEL
