// Loading firmware image files as the DFU engine does: a 2 MB TL image read
// and verified (metadata scan, item walk, CRC-32), and a 375 KB raw image
// whose DFU file suffix is checked. Each stands beside the floor for the
// same file: a plain read into memory plus zlib's crc32 over the bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "sdk/base/crc32.h"
#include "sdk/base/littleendian.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagerawbinary.h"
#include "sdk/images/dfuimagetlbinary.h"
#include "sdk/images/tlimagemetadata.h"

namespace {

// The whole file, CRC included: of its 2,097,152 bytes the last 4 hold the CRC, so the header
// gives 2,097,148 as the image size.
constexpr size_t kTlImageSize = 2 * 1024 * 1024;
// The payload alone, 384,000 bytes; the 16-byte suffix comes on top, so the file measures 384,016.
constexpr size_t kRawImageSize = 375 * 1024;

// A linear congruential generator with a fixed seed, wrapping modulo 2^32, so each run loads the
// same bytes. The top byte is taken because the low bits of such a generator repeat quickly: with
// both constants odd, the lowest one merely alternates.
std::vector<uint8_t> filler(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 0x12345678;
  for (uint8_t& byte : bytes) {
    state = state * 1664525 + 1013904223;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

// A TL image as the maker ships them: the metadata block (with two items) at
// the start, the CRC over everything before its last four bytes.
std::vector<uint8_t> makeTlImage() {
  std::vector<uint8_t> image = filler(kTlImageSize);
  tldfu::MetadataHeader header;
  header.headerSize = tldfu::kMetadataHeaderSize;
  header.headerVersion = 1;
  header.magic = tldfu::kMetadataMagic;
  // Has to agree with the loop below, which writes two items of 20 bytes each.
  header.totalMetadataSize = tldfu::kMetadataHeaderSize + 2 * 20;
  header.flags = tldfu::kMetadataFlagVerifyCrc;
  header.imageSize = kTlImageSize - 4;
  header.crcValueSize = 4;
  tldfu::WriteMetadataHeader(header, image);
  size_t at = tldfu::kMetadataHeaderSize;
  // The fields fill an item exactly: the last, a 32-bit value, starts at offset 16 and ends at 20,
  // the step of the offset, so the items stand back to back behind the header.
  for (const uint16_t id : {tldfu::FLASH_BASE_ADDRESS, tldfu::IMAGE_BASE_ADDRESS}) {
    korsdk::writeLe16(image, at, 16);
    korsdk::writeLe16(image, at + 2, 1);
    korsdk::writeLe32(image, at + 4, tldfu::kItemMagic);
    korsdk::writeLe32(image, at + 8, 20);
    korsdk::writeLe16(image, at + 12, id);
    korsdk::writeLe16(image, at + 14, tldfu::kValueUint32);
    korsdk::writeLe32(image, at + 16, 0x08000000);
    at += 20;
  }
  // Comes last because the sum covers header, items and filler; a later change to any of them
  // would no longer match it.
  korsdk::writeLe32(image, kTlImageSize - 4,
                    korsdk::standardCrc32(std::span<const uint8_t>(image).first(kTlImageSize - 4)));
  return image;
}

std::vector<uint8_t> makeRawImageWithSuffix() {
  std::vector<uint8_t> image = filler(kRawImageSize);
  const size_t at = image.size();
  image.resize(at + 16);
  korsdk::writeLe16(image, at, 0x0100);
  korsdk::writeLe16(image, at + 2, 0x004A);
  korsdk::writeLe16(image, at + 4, 0x1ED8);
  korsdk::writeLe16(image, at + 6, 0x0110);
  // The DFU suffix signature reads backwards, and the byte after it is the suffix's own length.
  image[at + 8] = 'U';
  image[at + 9] = 'F';
  image[at + 10] = 'D';
  image[at + 11] = 16;
  // Covers the payload and the first 12 suffix bytes, 384,012 in all, so the fields above must be
  // in place before it is computed.
  korsdk::writeLe32(image, at + 12, korsdk::dfuSuffixCrc(std::span<const uint8_t>(image).first(at + 12)));
  return image;
}

// The two files, written once into a temporary folder that goes with the
// program.
class ImageFiles {
 public:
  // Built by the first benchmark that asks for a path, before its timed loop starts, and destroyed
  // at program exit, which removes the folder.
  static const ImageFiles& instance() {
    static const ImageFiles files;
    return files;
  }
  ImageFiles(const ImageFiles&) = delete;
  ImageFiles& operator=(const ImageFiles&) = delete;
  ~ImageFiles() {
    std::error_code ignored;
    if (!folder_.empty()) {
      // The overload with an error code keeps a failed removal from throwing out of the
      // destructor.
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  bool ready() const { return ready_; }
  const std::string& tlPath() const { return tlPath_; }
  const std::string& rawPath() const { return rawPath_; }

 private:
  ImageFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gearbay-bench-XXXXXX").string();
    // Replaces the X characters in place, so the pattern then holds the real folder name. On
    // failure the folder stays empty, the destructor has nothing to remove and ready() stays
    // false.
    if (mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    folder_ = pattern;
    tlPath_ = folder_ + "/firmware-tl.bin";
    rawPath_ = folder_ + "/firmware-raw.dfu";
    ready_ = write(tlPath_, makeTlImage()) && write(rawPath_, makeRawImageWithSuffix());
  }

  static bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
  }

  std::string folder_;
  std::string tlPath_;
  std::string rawPath_;
  bool ready_ = false;
};

// Widens byte by byte without decoding UTF-8, which keeps ASCII paths unchanged.
std::u16string widePath(const std::string& path) {
  return {path.begin(), path.end()};
}

// Times construction, load and destruction of a fresh image in each pass; widening the path and
// measuring the file stay outside the loop. The ready() check comes first because the paths may be
// empty or the files incomplete.
template <typename Image>
void loadImage(benchmark::State& state, const std::string& path, uint32_t flags) {
  if (!ImageFiles::instance().ready()) {
    state.SkipWithError("the image files could not be written");
    return;
  }
  const std::u16string wide = widePath(path);
  const uint64_t fileSize = std::filesystem::file_size(path);
  for (auto _ : state) {
    Image image;
    if (image.LoadFirmwareImageFromFile(wide, flags) != TLSTATUS_SUCCESS) {
      state.SkipWithError("the image did not load");
      break;
    }
    benchmark::DoNotOptimize(image.GetImageSize());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
}

// The floor: open, measure, read the file whole into fresh memory, crc32.
void readAndCrc(benchmark::State& state, const std::string& path) {
  if (!ImageFiles::instance().ready()) {
    state.SkipWithError("the image files could not be written");
    return;
  }
  uint64_t fileSize = 0;
  for (auto _ : state) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = ::lseek(file, 0, SEEK_END);
    ::lseek(file, 0, SEEK_SET);
    // Plain new leaves the bytes uninitialised, so the floor does not pay for zeroing memory that
    // the read overwrites.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(size)]);
    size_t done = 0;
    // A read may return fewer bytes than asked for, hence the loop; end of file or an error ends
    // it, and only the bytes received are summed and counted.
    while (done < static_cast<size_t>(size)) {
      const ssize_t count = ::read(file, bytes.get() + done, static_cast<size_t>(size) - done);
      if (count <= 0) {
        break;
      }
      done += static_cast<size_t>(count);
    }
    ::close(file);
    benchmark::DoNotOptimize(crc32_z(0, bytes.get(), done));
    fileSize = done;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
}

void tlImage2MbLoadAndVerify(benchmark::State& state) {
  // Verification is asked for here as well as in the flags of the image's own header.
  loadImage<tldfu::DfuImageTlBinary>(state, ImageFiles::instance().tlPath(), TLDFU_IMAGE_FLAG_VERIFY_CRC);
}

void tlImage2MbFloor(benchmark::State& state) {
  readAndCrc(state, ImageFiles::instance().tlPath());
}

void rawImage375KbWithSuffixLoad(benchmark::State& state) {
  loadImage<tldfu::DfuImageRawBinary>(state, ImageFiles::instance().rawPath(), 0);
}

void rawImage375KbFloor(benchmark::State& state) {
  readAndCrc(state, ImageFiles::instance().rawPath());
}

}  // namespace

BENCHMARK(tlImage2MbLoadAndVerify)->Name("firmware/tl-2MB/load+verify")->Unit(benchmark::kMicrosecond);
BENCHMARK(tlImage2MbFloor)->Name("firmware/tl-2MB/read+zlib-crc32")->Unit(benchmark::kMicrosecond);
BENCHMARK(rawImage375KbWithSuffixLoad)->Name("firmware/raw-375KB-suffix/load")->Unit(benchmark::kMicrosecond);
BENCHMARK(rawImage375KbFloor)->Name("firmware/raw-375KB-suffix/read+zlib-crc32")->Unit(benchmark::kMicrosecond);
