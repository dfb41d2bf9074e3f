/*
 * Checks how firmware images load from a path on disk. A regular file must give the same image as
 * its bytes in memory, while a path that cannot be read in full must give a particular status and,
 * where tested, leave no data behind. Paths go through widePath because the loader takes UTF-16. A
 * trace capture is alive during each load, and several tests search it afterwards for the message
 * that belongs to the failure.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagerawbinary.h"
#include "sdk/images/dfuimagetlbinary.h"
#include "sdk/images/tests/imagefixtures.h"
#include "testsupport/temporaryfolder.h"

namespace tldfu {
namespace {

// Widens byte by byte without decoding UTF-8, so the result is right for ASCII paths alone.
std::u16string widePath(const std::string& path) {
  return {path.begin(), path.end()};
}

// The stream closes on return, so the bytes are flushed before a test opens the file again.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies into a vector because std::span has no equality operator.
std::vector<uint8_t> payloadOf(const DfuImageBase& image) {
  const std::span<const uint8_t> payload = image.Payload();
  return {payload.begin(), payload.end()};
}

TEST(ImageFile, LoadsTheWholeFileLikeTheSameBuffer) {
  korsdk::testing::TraceCapture quiet;
  TestSupport::TemporaryFolder folder;
  // The default layout gives 256 covered bytes plus a 4-byte CRC, 260 in all, and the suffix makes
  // the file 276 bytes.
  const std::vector<uint8_t> bytes = testing::withDfuSuffix(testing::makeTlImage({}), 0x194F, 0x0D02, 0x0200);
  writeFile(folder / "image.bin", bytes);

  DfuImageTlBinary fromFile;
  DfuImageTlBinary fromBuffer;
  ASSERT_EQ(fromFile.LoadFirmwareImageFromFile(widePath(folder / "image.bin"), TLDFU_IMAGE_FLAG_VERIFY_CRC),
            TLSTATUS_SUCCESS);
  ASSERT_EQ(fromBuffer.LoadFirmwareFromBuffer(bytes, TLDFU_IMAGE_FLAG_VERIFY_CRC), TLSTATUS_SUCCESS);
  // The suffix does not count as image: 276 - 16 = 260.
  EXPECT_EQ(fromFile.GetImageSize(), bytes.size() - 16);
  EXPECT_EQ(payloadOf(fromFile), payloadOf(fromBuffer));
  uint32_t vendor = 0;
  // The suffix is left out of the size, yet its fields must stay readable as properties.
  EXPECT_EQ(fromFile.GetImagePropertyUint(TLDfuImageProperty_SuffixVendorId, vendor), TLSTATUS_SUCCESS);
  EXPECT_EQ(vendor, 0x194Fu);
}

TEST(ImageFile, FileErrorsCarryTheirCauseAndLeaveTheImageEmpty) {
  korsdk::testing::TraceCapture capture;
  TestSupport::TemporaryFolder folder;
  writeFile(folder / "empty.bin", {});
  writeFile(folder / "good.bin", std::vector<uint8_t>(32, 1));
  // 0xD800 is a high surrogate with no low surrogate after it, so the path has no valid
  // conversion.
  const std::u16string badUtf16 = widePath(folder / "x") + char16_t(0xD800);

  struct Case {
    const char* what;
    std::u16string path;
    TLSTATUS status;
  };
  const Case cases[] = {
      {"missing file", widePath(folder / "missing.bin"), tlStatusFromErrno(ENOENT)},
      {"a folder", widePath(folder.path()), tlStatusFromErrno(EISDIR)},
      {"a device", u"/dev/null", tlStatusFromErrno(EINVAL)},
      {"an empty file", widePath(folder / "empty.bin"), TLSTATUS_INVALID_FILE},
      {"a path that is not UTF-16", badUtf16, tlStatusFromErrno(EILSEQ)},
  };
  for (const Case& item : cases) {
    DfuImageRawBinary image;
    // A good load comes first, so that the failed one has old data to drop; on a fresh image the
    // emptiness checks would prove nothing.
    ASSERT_EQ(image.LoadFirmwareImageFromFile(widePath(folder / "good.bin"), 0), TLSTATUS_SUCCESS);
    EXPECT_EQ(image.LoadFirmwareImageFromFile(item.path, 0), item.status) << item.what;
    EXPECT_FALSE(image.HasData()) << item.what;
    EXPECT_EQ(image.GetImageSize(), 0u) << item.what;
  }
  // The capture spans the whole loop, so these messages may come from any of the cases.
  EXPECT_TRUE(capture.contains("Open file"));
  EXPECT_TRUE(capture.contains("is empty"));
}

// A FIFO opened for reading waits for a writer. A writer stands by here, so
// that a loader that waited is released and the test ends either way; the
// writer is released in turn once the load has returned.
TEST(ImageFile, FifoIsRefusedWithoutWaitingForAWriter) {
  korsdk::testing::TraceCapture capture;
  TestSupport::TemporaryFolder folder;
  const std::string fifo = folder / "image.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening for writing blocks until the FIFO has a reader, hence the separate thread.
  std::thread writer([&] {
    const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor >= 0) {
      ::close(descriptor);
    }
  });
  DfuImageRawBinary image;
  const TLSTATUS status = image.LoadFirmwareImageFromFile(widePath(fifo), 0);
  // O_NONBLOCK lets this open return even with no writer present. It must come before the join,
  // and the descriptor stays open until after it, so a writer that is late to its open still finds
  // a reader.
  const int release = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  writer.join();
  ::close(release);
  EXPECT_EQ(status, tlStatusFromErrno(EINVAL));
  EXPECT_FALSE(image.HasData());
  EXPECT_TRUE(capture.contains("not a regular file"));
}

TEST(ImageFile, FileUnreadableForItsOwnerIsAFileError) {
  // Root bypasses the permission bits, so the load would not fail with EACCES.
  if (geteuid() == 0) {
    GTEST_SKIP() << "root reads every file";
  }
  korsdk::testing::TraceCapture quiet;
  TestSupport::TemporaryFolder folder;
  // The file is written first and loses its mode bits afterwards, since mode 0 would also stop
  // this write.
  writeFile(folder / "locked.bin", std::vector<uint8_t>(32, 1));
  ::chmod((folder / "locked.bin").c_str(), 0);
  DfuImageRawBinary image;
  EXPECT_EQ(image.LoadFirmwareImageFromFile(widePath(folder / "locked.bin"), 0), tlStatusFromErrno(EACCES));
}

// A sysfs attribute measures 4096 bytes but holds a few: the same as a file
// that shrinks between being measured and being read.
TEST(ImageFile, FileThatEndsBeforeItsMeasuredSizeIsRefused) {
  const std::string path = "/sys/devices/system/cpu/online";
  struct stat info{};
  // The test needs a stated size above the real content: a list such as "0-7" with its newline is
  // 4 bytes against 4096.
  if (::stat(path.c_str(), &info) != 0 || info.st_size <= 16) {
    GTEST_SKIP() << path << " is not a sysfs attribute here";
  }
  korsdk::testing::TraceCapture capture;
  DfuImageRawBinary image;
  EXPECT_EQ(image.LoadFirmwareImageFromFile(widePath(path), 0), TLSTATUS_READ_FILE_FAILED);
  EXPECT_FALSE(image.HasData());
  // The match stops before the number because the content depends on the machine's processors.
  EXPECT_TRUE(capture.contains("ReadFromFile failed, bcnt="));
}

}  // namespace
}  // namespace tldfu
