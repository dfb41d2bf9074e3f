#include "filesystemstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

#include "qel/filesystem.h"

namespace QEL {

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
  auto* stream = new (std::nothrow) FileSystemStream(descriptor, readable, writable);
  if (stream == nullptr) {
    ::close(descriptor);
  }
  return stream;
}

FileSystemStream::~FileSystemStream() { ::close(descriptor_); }

void* FileSystemStream::otherInterface(const UID& requested) {
  return requested == IByteStream::kAlternateUID ? static_cast<IByteStream*>(this) : nullptr;
}

int FileSystemStream::read(void* destination, int count) {
  if (!readable_ || destination == nullptr || count < 0) {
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
  if (!writable_ || count < 0 || (count > 0 && source == nullptr)) {
    return -1;
  }
  int total = 0;
  while (total < count) {
    const ssize_t put = ::write(descriptor_, static_cast<const char*>(source) + total, size_t(count - total));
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
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0 || status.st_size > INT_MAX) {
    return -1;
  }
  return int(status.st_size);
}

bool FileSystemStream::setLength(int length) {
  if (!writable_ || length < 0) {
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
