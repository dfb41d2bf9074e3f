/*
 * Loads a regular file into a buffer of exactly the size it had when measured. The path is
 * converted and opened, the type is checked on the open descriptor, the size is found by seeking
 * to the end, and a loop then reads until that many bytes have arrived. The result is handed over
 * in the last step, so a failure leaves the caller's structure untouched.
 */
#include "sdk/images/imagefilereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>
#include <string>

#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"

namespace tldfu {

namespace {

// The traces name the image method that starts the read, not the function here.
constexpr const char* kFunction = "tldfu::DfuImageBase::LoadFromFile";

// Closes the file on every path; a close error is only traced.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  // A copy would close the same descriptor a second time, perhaps after the number had been given
  // to another file.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    // A failed open leaves a negative descriptor, which has nothing to close.
    if (descriptor_ >= 0 && ::close(descriptor_) != 0) {
      korsdk::trace(korsdk::dfuApiTrace(), korsdk::kTraceError, kFunction, "Close failed, st={:#x}",
                    tlStatusFromErrno(errno));
    }
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

TLSTATUS ReadImageFile(std::u16string_view path, ImageFileBytes& out) {
  using namespace korsdk;
  bool complete = false;
  const std::string name = utf16ToUtf8(path, &complete);
  // The open call stops at the first NUL, so a name with one inside would open a different,
  // shorter path. It is refused with the same error as broken UTF-16.
  if (!complete || name.find('\0') != std::string::npos) {
    const TLSTATUS status = tlStatusFromErrno(EILSEQ);
    trace(dfuApiTrace(), kTraceError, kFunction, "Open file {} failed, st={:#x}", name, status);
    return status;
  }

  // Without blocking: a FIFO would otherwise hold the open until some
  // writer came. Reading a regular file is the same either way.
  FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) {
    // The error number is saved before tracing, because later calls may overwrite errno.
    const TLSTATUS status = tlStatusFromErrno(errno);
    trace(dfuApiTrace(), kTraceError, kFunction, "Open file {} failed, st={:#x}", name, status);
    return status;
  }
  // Only a regular file is an image: a folder may measure any size, a FIFO
  // or a device may never end.
  struct stat info {};
  // Asking the descriptor rather than the path makes sure that the file checked is the file read.
  if (::fstat(file.get(), &info) != 0) {
    const TLSTATUS status = tlStatusFromErrno(errno);
    trace(dfuApiTrace(), kTraceError, kFunction, "Open file {} failed, st={:#x}", name, status);
    return status;
  }
  if (!S_ISREG(info.st_mode)) {
    const bool folder = S_ISDIR(info.st_mode);
    const TLSTATUS status = tlStatusFromErrno(folder ? EISDIR : EINVAL);
    trace(dfuApiTrace(), kTraceError, kFunction, "Open file {} failed, {}, st={:#x}", name,
          folder ? "a folder" : "not a regular file", status);
    return status;
  }
  const off_t end = ::lseek(file.get(), 0, SEEK_END);
  if (end < 0) {
    const TLSTATUS status = tlStatusFromErrno(errno);
    trace(dfuApiTrace(), kTraceError, kFunction, "SeekToEnd failed, st={:#x}", status);
    return status;
  }
  if (end == 0) {
    trace(dfuApiTrace(), kTraceError, kFunction, "file {} is empty", name);
    return TLSTATUS_INVALID_FILE;
  }
  // Measuring has left the offset at the end; without the rewind the first read would return 0 and
  // look like a file that shrank.
  if (::lseek(file.get(), 0, SEEK_SET) != 0) {
    const TLSTATUS status = tlStatusFromErrno(errno);
    trace(dfuApiTrace(), kTraceError, kFunction, "Rewind failed, st={:#x}", status);
    return status;
  }
  // Matters where size_t is narrower than off_t: the cast below would cut the length and allocate
  // too little.
  if (static_cast<uint64_t>(end) > std::numeric_limits<size_t>::max()) {
    trace(dfuApiTrace(), kTraceError, kFunction, "AllocateBuffer failed, st={:#x}", TLSTATUS_NO_MEMORY);
    return TLSTATUS_NO_MEMORY;
  }
  const size_t expected = static_cast<size_t>(end);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[expected]);
  if (!bytes) {
    trace(dfuApiTrace(), kTraceError, kFunction, "AllocateBuffer failed, st={:#x}", TLSTATUS_NO_MEMORY);
    return TLSTATUS_NO_MEMORY;
  }

  size_t done = 0;
  // A read may return fewer bytes than asked for, so each round continues behind what has arrived.
  // Bytes added to the file after it was measured are not read.
  while (done < expected) {
    const ssize_t count = ::read(file.get(), bytes.get() + done, expected - done);
    if (count < 0) {
      // A signal arrived before any data did; nothing was consumed, so the same read is tried
      // again.
      if (errno == EINTR) {
        continue;
      }
      const TLSTATUS status = tlStatusFromErrno(errno);
      trace(dfuApiTrace(), kTraceError, kFunction, "ReadFromFile failed, st={:#x}", status);
      return status;
    }
    if (count == 0) {
      // The file shrank after it was measured: a short image is never loaded.
      trace(dfuApiTrace(), kTraceError, kFunction, "ReadFromFile failed, bcnt={}, exp.={}", done, expected);
      return TLSTATUS_READ_FILE_FAILED;
    }
    done += static_cast<size_t>(count);
  }
  out.bytes = std::move(bytes);
  out.length = expected;
  return TLSTATUS_SUCCESS;
}

}  // namespace tldfu
