#include "core/io/corefilestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CoreFileStream::~CoreFileStream() { close(); }

bool CoreFileStream::openRegular(const CorePath& path, int flags, const char* mode) {
  close();
  if (!path.isUsable()) {
    return false;
  }
  // Only a regular file is opened, also at the end of a link: a folder, a
  // FIFO or a device never holds a file's content. The open does not block,
  // so that a FIFO cannot hold it until its other end comes; a file to be
  // created is emptied only once it is known to be a regular one.
  const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (descriptor < 0) {
    return false;
  }
  struct stat status {};
  const int fileFlags = fcntl(descriptor, F_GETFL);
  FILE* file = nullptr;
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && fileFlags >= 0 &&
      fcntl(descriptor, F_SETFL, fileFlags & ~O_NONBLOCK) == 0 &&
      ((flags & O_CREAT) == 0 || ftruncate(descriptor, 0) == 0)) {
    file = fdopen(descriptor, mode);
  }
  if (file == nullptr) {
    ::close(descriptor);
    return false;
  }
  file_ = file;
  return true;
}

bool CoreFileStream::open(const CorePath& path, bool readWrite) {
  return readWrite ? openRegular(path, O_RDWR, "r+b") : openRegular(path, O_RDONLY, "rb");
}

bool CoreFileStream::create(const CorePath& path) { return openRegular(path, O_RDWR | O_CREAT, "w+b"); }

bool CoreFileStream::sync() {
  return file_ != nullptr && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
}

bool CoreFileStream::close() {
  if (file_ == nullptr) {
    return true;
  }
  const bool flushed = std::fclose(file_) == 0;
  file_ = nullptr;
  return flushed;
}

int64_t CoreFileStream::size() {
  if (file_ == nullptr) {
    return -1;
  }
  const off_t position = ftello(file_);
  if (position < 0 || fseeko(file_, 0, SEEK_END) != 0) {
    return -1;
  }
  const off_t end = ftello(file_);
  fseeko(file_, position, SEEK_SET);
  return end;
}

int64_t CoreFileStream::tell() { return file_ != nullptr ? static_cast<int64_t>(ftello(file_)) : -1; }

int64_t CoreFileStream::seek(int64_t offset, int origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (file_ == nullptr || origin < kFromStart || origin > kFromEnd) {
    return -1;
  }
  if (fseeko(file_, static_cast<off_t>(offset), kWhence[origin]) != 0) {
    return -1;
  }
  return tell();
}

int32_t CoreFileStream::read(void* buffer, int32_t count) {
  if (file_ == nullptr || count < 0) {
    return -1;
  }
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), file_);
  if (got == 0 && std::ferror(file_) != 0) {
    std::clearerr(file_);
    return -1;
  }
  return static_cast<int32_t>(got);
}

int32_t CoreFileStream::write(const void* data, int32_t count) {
  if (file_ == nullptr || count < 0) {
    return -1;
  }
  const size_t put = std::fwrite(data, 1, static_cast<size_t>(count), file_);
  if (put != static_cast<size_t>(count)) {
    std::clearerr(file_);
    return put == 0 ? -1 : static_cast<int32_t>(put);
  }
  return count;
}
