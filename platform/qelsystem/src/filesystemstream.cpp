#include "filesystemstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <map>
#include <utility>

#include "qel/filesystem.h"

namespace QEL {

namespace {

// Files whose last buffered bytes could not be written when their stream
// closed, by device and inode, with the change time and size they were left
// with. The callers of close cannot see its failure, so the step that would
// put such a file in place asks here instead. A file changed since (or a new
// file on a reused inode) no longer matches.
struct LeftState {
  struct timespec changed {};
  off_t size = 0;
};

std::mutex incompleteMutex;
std::map<std::pair<dev_t, ino_t>, LeftState>& incompleteFiles() {
  static auto* files = new std::map<std::pair<dev_t, ino_t>, LeftState>();
  return *files;
}

bool sameState(const struct stat& status, const LeftState& left) {
  return status.st_ctim.tv_sec == left.changed.tv_sec && status.st_ctim.tv_nsec == left.changed.tv_nsec &&
         status.st_size == left.size;
}

}  // namespace

bool FileSystemStream::closedComplete(const char* path) {
  struct stat status {};
  if (path == nullptr || ::stat(path, &status) != 0) {
    return true;
  }
  std::lock_guard lock(incompleteMutex);
  auto found = incompleteFiles().find({status.st_dev, status.st_ino});
  if (found == incompleteFiles().end()) {
    return true;
  }
  if (sameState(status, found->second)) {
    return false;
  }
  incompleteFiles().erase(found);
  return true;
}

FileSystemStream* FileSystemStream::open(const char* path, int mode) {
  const bool writable = (mode & FileOpenMode::kWrite) != 0;
  const bool readable = (mode & FileOpenMode::kRead) != 0;
  if (path == nullptr || (!writable && !readable)) {
    return nullptr;
  }
  int flags = O_CLOEXEC | O_NONBLOCK;
  flags |= writable ? (readable ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (writable && (mode & FileOpenMode::kCreate) != 0) {
    flags |= O_CREAT | O_TRUNC;
  }
  int descriptor = -1;
  do {
    descriptor = ::open(path, flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return nullptr;
  }
  struct stat status {};
  // O_NONBLOCK only kept the open itself from waiting on a pipe.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  if ((flags & O_TRUNC) != 0) {
    // Written anew from nothing: whatever was left incomplete is gone.
    std::lock_guard lock(incompleteMutex);
    incompleteFiles().erase({status.st_dev, status.st_ino});
  }
  auto* stream = new (std::nothrow) FileSystemStream(descriptor, readable, writable, status.st_dev, status.st_ino);
  if (stream == nullptr) {
    ::close(descriptor);
  }
  return stream;
}

FileSystemStream::~FileSystemStream() {
  if (!flush() || lost_) {
    struct stat status {};
    if (::fstat(descriptor_, &status) == 0) {
      std::lock_guard lock(incompleteMutex);
      incompleteFiles()[{device_, inode_}] = LeftState{status.st_ctim, status.st_size};
    }
  }
  ::close(descriptor_);
}

bool FileSystemStream::flush() {
  if (buffered_ == 0) {
    return true;
  }
  const int count = buffered_;
  buffered_ = 0;
  if (writeThrough(buffer_.get(), count) != count) {
    lost_ = true;
    return false;
  }
  return true;
}

void* FileSystemStream::otherInterface(const UID& requested) {
  return requested == IByteStream::kAlternateUID ? static_cast<IByteStream*>(this) : nullptr;
}

int FileSystemStream::read(void* destination, int count) {
  if (!readable_ || destination == nullptr || count < 0 || !flush()) {
    return -1;
  }
  int total = 0;
  while (total < count) {
    const ssize_t got = ::read(descriptor_, static_cast<char*>(destination) + total, size_t(count - total));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return total > 0 ? total : -1;
    }
    if (got == 0) {
      break;
    }
    total += int(got);
  }
  return total;
}

int FileSystemStream::write(const void* source, int count) {
  if (!writable_ || count < 0 || (count > 0 && source == nullptr) || lost_) {
    return -1;
  }
  if (count == 0) {
    return 0;  // nothing to copy (and source may be null)
  }
  if (count > kBufferSize - buffered_ && !flush()) {
    return -1;
  }
  if (count >= kBufferSize) {
    return writeThrough(static_cast<const char*>(source), count);
  }
  if (buffer_ == nullptr) {
    buffer_.reset(new (std::nothrow) char[kBufferSize]);
    if (buffer_ == nullptr) {
      return writeThrough(static_cast<const char*>(source), count);
    }
  }
  std::memcpy(buffer_.get() + buffered_, source, size_t(count));
  buffered_ += count;
  return count;
}

int FileSystemStream::writeThrough(const char* source, int count) {
  int total = 0;
  while (total < count) {
    const ssize_t put = ::write(descriptor_, source + total, size_t(count - total));
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      // A part that did not reach the file leaves the document incomplete:
      // the caller must see a failure, not a short success.
      return -1;
    }
    total += int(put);
  }
  return total;
}

int FileSystemStream::tell() {
  if (!flush()) {
    return -1;
  }
  const off_t position = ::lseek(descriptor_, 0, SEEK_CUR);
  return position >= 0 && position <= INT_MAX ? int(position) : -1;
}

int FileSystemStream::seek(int offset, int mode) {
  int whence = SEEK_SET;
  switch (mode) {
    case kSeekSet:
      whence = SEEK_SET;
      break;
    case kSeekCurrent:
      whence = SEEK_CUR;
      break;
    case kSeekEnd:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  if (!flush()) {
    return -1;
  }
  const off_t before = ::lseek(descriptor_, 0, SEEK_CUR);
  const off_t position = ::lseek(descriptor_, off_t(offset), whence);
  if (position < 0) {
    return -1;
  }
  if (position > INT_MAX) {
    // Beyond what the stream's positions can tell: stay where we were.
    ::lseek(descriptor_, before, SEEK_SET);
    return -1;
  }
  return int(position);
}

int FileSystemStream::getLength() {
  if (!flush()) {
    return -1;
  }
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0 || status.st_size > INT_MAX) {
    return -1;
  }
  return int(status.st_size);
}

bool FileSystemStream::setLength(int length) {
  if (!writable_ || length < 0 || !flush()) {
    return false;
  }
  int result = 0;
  do {
    result = ::ftruncate(descriptor_, off_t(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool FileSystemStream::allocate(int size) { return writable_ && size >= 0; }

}  // namespace QEL
