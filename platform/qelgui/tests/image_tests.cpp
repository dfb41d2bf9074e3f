// Images of the graphics helper: bitmaps, and PNG files written and read
// through streams. libpng's own simplified API makes and reads the reference
// files, so the helper's files are checked against a reader it does not share.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "qel/bytestream.h"
#include "qel/filetypes.h"
#include "qel/graphics.h"

namespace QEL {
namespace {

// Names PNG by both extension and MIME type; TheFileTypeChoosesTheFormat tries them separately.
const FileTypeRecord kPngType{"PNG Image", "png", "image/png"};

// A stream over a byte vector that lives on the stack. It can hand out its
// bytes a few at a time and refuse writes beyond a limit.
class VectorStream final : public IByteStream {
 public:
  VectorStream() = default;
  explicit VectorStream(std::vector<unsigned char> initial) : bytes(std::move(initial)) {}

  tresult queryInterface(const UID& requested, void** obj) override {
    if (requested == kIUnknownUID || requested == IByteStream::iid) {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The count is fixed because the stream belongs to the test's stack; queryInterface therefore
  // hands out this without counting.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  // Returns the least of what is asked, what is left and readLimit: 8 asked, 100 left and a limit
  // of 5 give 5. Zero means the end.
  int read(void* destination, int count) override {
    const int available = static_cast<int>(bytes.size()) - position;
    // The lower bound of 0 matters after setLength has shrunk the vector below position, where
    // available is negative.
    const int n = std::max(0, std::min({count, available, readLimit}));
    if (n > 0) {
      std::memcpy(destination, bytes.data() + position, static_cast<size_t>(n));
      position += n;
    }
    return n;
  }
  int write(const void* source, int count) override {
    // The limit is held against the present size plus count, wherever position stands. A refused
    // write stores nothing and does not move.
    if (static_cast<int>(bytes.size()) + count > writeLimit) {
      return -1;
    }
    // Grows only when the write passes the end, so overwriting keeps the tail: with 10 bytes, 3
    // written at position 4 leave 10, and 3 written at 9 make 12.
    bytes.resize(std::max(bytes.size(), static_cast<size_t>(position + count)));
    std::memcpy(bytes.data() + position, source, static_cast<size_t>(count));
    position += count;
    return count;
  }
  int tell() override { return position; }
  bool isSeekable() override { return true; }
  int seek(int offset, int mode) override {
    const int base = mode == kSeekSet ? 0 : mode == kSeekCurrent ? position : static_cast<int>(bytes.size());
    // A target out of range is moved to the nearest end instead of failing: with 10 bytes, 5 past
    // the end gives 10.
    position = std::clamp(base + offset, 0, static_cast<int>(bytes.size()));
    return position;
  }
  // The pointer holds only until the vector is resized by write or setLength.
  void* getData() override { return bytes.data(); }
  int getLength() override { return static_cast<int>(bytes.size()); }
  // Added bytes are zero. The position stays where it was, even when it is now past the end.
  bool setLength(int length) override {
    bytes.resize(static_cast<size_t>(length));
    return true;
  }
  bool allocate(int /*size*/) override { return true; }

  std::vector<unsigned char> bytes;
  // Open to the tests, which read it after a load to see how far the loader went into the stream.
  int position = 0;
  // Both limits start at the largest int and so have no effect until a test lowers them.
  int readLimit = std::numeric_limits<int>::max();
  int writeLimit = std::numeric_limits<int>::max();
};

// Releases the image it holds.
class HeldImage {
 public:
  // Takes over the caller's reference without a retain. Null is allowed, so the result of a failed
  // call can be wrapped first and checked through get().
  explicit HeldImage(IImage* image) : image_(image) {}
  // A copy would release the same reference a second time.
  HeldImage(const HeldImage&) = delete;
  HeldImage& operator=(const HeldImage&) = delete;
  ~HeldImage() {
    if (image_ != nullptr) {
      image_->release();
    }
  }
  IImage* get() const { return image_; }
  // Does not check for null; the tests assert on get() before they use it.
  IImage* operator->() const { return image_; }

 private:
  IImage* image_;
};

// Copies the pixels, so the result can outlive the image. It counts on rows lying one after
// another with no gap, width times height words in all.
std::vector<uint32_t> pixelsOf(IImage& image) {
  const uint32_t* pixels = image.getPixels();
  return std::vector<uint32_t>(pixels, pixels + size_t(image.getWidth()) * size_t(image.getHeight()));
}

// A PNG of the pixels in libpng's format, written by libpng.
std::vector<unsigned char> referencePng(png_uint_32 format, png_uint_32 width, png_uint_32 height, const void* pixels) {
  png_image image{};
  // libpng's simplified API wants the structure zeroed and the version set before the first call.
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  png_alloc_size_t size = 0;
  // With no memory given, this call only works out the size needed; the second one writes. A row
  // stride of 0 means rows without padding.
  EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr), 0);
  std::vector<unsigned char> bytes(size);
  EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr), 0);
  // The second call sets size to the bytes really written, so anything beyond them is cut off.
  bytes.resize(size);
  return bytes;
}

// The pixels of a PNG as libpng reads them (B, G, R, A bytes = 0xAARRGGBB
// words on this machine); empty when libpng cannot read it.
std::vector<uint32_t> referencePixels(const std::vector<unsigned char>& bytes, png_uint_32& width,
                                      png_uint_32& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Reads the header only and fills in width, height and the file's own format. On failure the
  // caller's width and height are left as they were.
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    return {};
  }
  // Has to come after the header is read, which sets this field itself. It asks libpng to convert
  // to four bytes a pixel, the size of one uint32_t.
  image.format = PNG_FORMAT_BGRA;
  width = image.width;
  height = image.height;
  std::vector<uint32_t> pixels(size_t(width) * height);
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    return {};
  }
  return pixels;
}

// The copy is not bounded by the image, so pixels must hold at most width times height words;
// fewer leave the rest as createBitmap made it. The caller owns the result, which is null when no
// bitmap could be made.
IImage* bitmapWith(int width, int height, const std::vector<uint32_t>& pixels) {
  IImage* image = QELGetGraphicsHelper()->createBitmap(width, height, IGraphicsHelper::kBitmapFormatRGBA, 1.0f);
  if (image != nullptr) {
    std::copy(pixels.begin(), pixels.end(), image->getPixels());
  }
  return image;
}

// Opaque, half and fully transparent pixels; the colour of a transparent
// pixel must survive as well (PNG does not premultiply).
const std::vector<uint32_t> kSamplePixels = {0xFF000000u, 0xFFFFFFFFu, 0xFF1A2B3Cu,
                                             0x80FF8000u, 0x01020304u, 0x00123456u};

TEST(Bitmap, NewBitmapIsTransparentAndAnswersTheImageInterface) {
  // The scale of 2 must not change the size in pixels, which stays 3 by 2.
  HeldImage image(QELGetGraphicsHelper()->createBitmap(3, 2, IGraphicsHelper::kBitmapFormatRGBA, 2.0f));
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(image->getWidth(), 3);
  EXPECT_EQ(image->getHeight(), 2);
  EXPECT_EQ(pixelsOf(*image.get()), std::vector<uint32_t>(6, 0u));

  void* asImage = nullptr;
  ASSERT_EQ(image->queryInterface(IImage::iid, &asImage), kResultOk);
  EXPECT_EQ(asImage, image.get());
  // The successful queryInterface added a reference. It is given back here, and the 1 that remains
  // is the one HeldImage releases.
  EXPECT_EQ(image->release(), 1u);
  void* other = nullptr;
  EXPECT_EQ(image->queryInterface(IByteStream::iid, &other), kNoInterface);
  EXPECT_EQ(other, nullptr);
}

TEST(Bitmap, RefusesFormatsSizesAndScalesItCannotMake) {
  struct Case {
    int width, height, format;
    float scale;
  };
  constexpr int kMax = IGraphicsHelper::kMaxImageSide;
  // Each case breaks a single rule and is otherwise acceptable: format, width, height or scale.
  // NaN needs its own case because a test such as scale <= 0 is false for it.
  const Case cases[] = {{1, 1, 0, 1.0f},       {1, 1, 2, 1.0f},        {0, 1, 1, 1.0f},
                        {1, 0, 1, 1.0f},       {-3, 4, 1, 1.0f},       {kMax + 1, 1, 1, 1.0f},
                        {1, kMax + 1, 1, 1.0f}, {4, 4, 1, 0.0f},        {4, 4, 1, -1.0f},
                        {4, 4, 1, std::nanf("")}};
  for (const Case& c : cases) {
    IImage* image = QELGetGraphicsHelper()->createBitmap(c.width, c.height, c.format, c.scale);
    EXPECT_EQ(image, nullptr) << c.width << "x" << c.height << " format " << c.format << " scale " << c.scale;
    // Releases an image that should not have been made, so a failing case does not leak as well.
    if (image != nullptr) {
      image->release();
    }
  }
  // The largest side itself is allowed, which fixes the limit exactly between kMax and kMax + 1. A
  // height of 1 keeps the bitmap small.
  HeldImage largest(QELGetGraphicsHelper()->createBitmap(kMax, 1, IGraphicsHelper::kBitmapFormatRGBA, 1.0f));
  EXPECT_NE(largest.get(), nullptr);
}

TEST(PngImages, SavedImageIsAPngThatLibpngReadsAndTheHelperReadsBack) {
  HeldImage original(bitmapWith(3, 2, kSamplePixels));
  ASSERT_NE(original.get(), nullptr);
  VectorStream stream;
  ASSERT_TRUE(QELGetGraphicsHelper()->saveImage(stream, *original.get(), kPngType, nullptr));
  // Must be an ASSERT: the comparison below reads 8 bytes and would run past a shorter vector.
  ASSERT_GT(stream.bytes.size(), 8u);
  EXPECT_EQ(std::memcmp(stream.bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  // Also fills in width and height, so it has to come before the two checks that follow.
  EXPECT_EQ(referencePixels(stream.bytes, width, height), kSamplePixels);
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(height, 2u);

  // Saving left the position at the end, where a load would find nothing.
  stream.seek(0, IByteStream::kSeekSet);
  // With 5 bytes at most per read, even the 8-byte signature takes two reads.
  stream.readLimit = 5;  // the reader must keep asking
  HeldImage loaded(QELGetGraphicsHelper()->loadImage(stream, kPngType));
  ASSERT_NE(loaded.get(), nullptr);
  EXPECT_EQ(loaded->getWidth(), 3);
  EXPECT_EQ(loaded->getHeight(), 2);
  EXPECT_EQ(pixelsOf(*loaded.get()), kSamplePixels);
}

TEST(PngImages, SavingAppendsAtTheStreamPositionAndLoadingStartsThere) {
  HeldImage original(bitmapWith(2, 3, kSamplePixels));
  VectorStream stream(std::vector<unsigned char>{'h', 'e', 'a', 'd'});
  // A stream made from given bytes starts at position 0, so without this seek the image would
  // overwrite "head".
  stream.seek(0, IByteStream::kSeekEnd);
  ASSERT_TRUE(QELGetGraphicsHelper()->saveImage(stream, *original.get(), kPngType, nullptr));
  EXPECT_EQ(std::string(stream.bytes.begin(), stream.bytes.begin() + 4), "head");

  // The PNG starts behind the 4 bytes of "head". A loader that went back to 0 by itself would meet
  // those instead of a signature.
  stream.seek(4, IByteStream::kSeekSet);
  HeldImage loaded(QELGetGraphicsHelper()->loadImage(stream, kPngType));
  ASSERT_NE(loaded.get(), nullptr);
  EXPECT_EQ(pixelsOf(*loaded.get()), kSamplePixels);
}

TEST(PngImages, TheFileTypeChoosesTheFormat) {
  HeldImage original(bitmapWith(2, 1, {0xFF00FF00u, 0x7F0000FFu}));
  // The extension or the MIME type is enough alone, in upper or lower case, and a png extension
  // wins over a MIME type that names something else.
  const FileTypeRecord accepted[] = {{"", "PNG", ""}, {"", "", "Image/PNG"}, {"x", "png", "image/x-other"}};
  for (const FileTypeRecord& type : accepted) {
    VectorStream stream;
    ASSERT_TRUE(QELGetGraphicsHelper()->saveImage(stream, *original.get(), type, nullptr)) << type.extension;
    stream.seek(0, IByteStream::kSeekSet);
    HeldImage loaded(QELGetGraphicsHelper()->loadImage(stream, type));
    ASSERT_NE(loaded.get(), nullptr) << type.extension;
    EXPECT_EQ(pixelsOf(*loaded.get()), pixelsOf(*original.get()));
  }

  VectorStream png;
  ASSERT_TRUE(QELGetGraphicsHelper()->saveImage(png, *original.get(), kPngType, nullptr));
  // Empty and null strings name no format, and "pngx" shows that a name merely beginning with png
  // does not count.
  const FileTypeRecord refused[] = {{"JPEG", "jpg", "image/jpeg"}, {"", "", ""}, {nullptr, nullptr, nullptr},
                                    {"", "pngx", "image/pngx"}};
  for (const FileTypeRecord& type : refused) {
    VectorStream stream;
    EXPECT_FALSE(QELGetGraphicsHelper()->saveImage(stream, *original.get(), type, nullptr));
    EXPECT_TRUE(stream.bytes.empty()) << "nothing is written for a refused type";
    // The bytes are a good PNG read from its start, so only the type can be the reason for the
    // refusal.
    png.seek(0, IByteStream::kSeekSet);
    EXPECT_EQ(QELGetGraphicsHelper()->loadImage(png, type), nullptr);
  }
}

TEST(PngImages, ReadsOtherColourTypesAsOpaquePixels) {
  // Each grey value is repeated in red, green and blue under a full alpha: 0x80 becomes
  // 0xFF808080.
  const unsigned char grey[] = {0x00, 0x80, 0xFF, 0x10};
  VectorStream greyStream(referencePng(PNG_FORMAT_GRAY, 2, 2, grey));
  HeldImage greyImage(QELGetGraphicsHelper()->loadImage(greyStream, kPngType));
  ASSERT_NE(greyImage.get(), nullptr);
  EXPECT_EQ(pixelsOf(*greyImage.get()),
            (std::vector<uint32_t>{0xFF000000u, 0xFF808080u, 0xFFFFFFFFu, 0xFF101010u}));

  // One pixel a row, so each row is 3 bytes: 0x11, 0x22, 0x33 becomes 0xFF112233. Colours swapped
  // between red and blue would show here, which grey cannot reveal.
  const unsigned char rgb[] = {0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC};
  VectorStream rgbStream(referencePng(PNG_FORMAT_RGB, 1, 2, rgb));
  HeldImage rgbImage(QELGetGraphicsHelper()->loadImage(rgbStream, kPngType));
  ASSERT_NE(rgbImage.get(), nullptr);
  EXPECT_EQ(rgbImage->getWidth(), 1);
  EXPECT_EQ(rgbImage->getHeight(), 2);
  EXPECT_EQ(pixelsOf(*rgbImage.get()), (std::vector<uint32_t>{0xFF112233u, 0xFFAABBCCu}));
}

TEST(PngImages, DamagedOrHostileFilesGiveNoImage) {
  std::vector<uint32_t> pixels(16 * 16);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // The multiplication scatters the colours so that the image data does not shrink to a few
    // bytes, which the cuts below rely on. The product is cut to 32 bits and made opaque: index 1
    // gives 0x9E3779B1 and so 0xFF3779B1.
    pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u);
  }
  HeldImage original(bitmapWith(16, 16, pixels));
  VectorStream saved;
  ASSERT_TRUE(QELGetGraphicsHelper()->saveImage(saved, *original.get(), kPngType, nullptr));
  const std::vector<unsigned char> good = saved.bytes;
  // Finds the chunk's type name, not its data, which starts 4 bytes later. The string is built
  // from a range, so zero bytes do not end the search.
  const size_t idat = std::string(good.begin(), good.end()).find("IDAT");
  ASSERT_NE(idat, std::string::npos);

  struct Case {
    std::string name;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"Empty", {}});
  cases.push_back({"SignatureOnly", {good.begin(), good.begin() + 8}});
  // The signature, chunk length and type take 16 bytes, so 20 leaves only the first 4 of the
  // header's 13 data bytes: the width without the height.
  cases.push_back({"CutInTheHeader", {good.begin(), good.begin() + 20}});
  // Keeps the 4 letters of the type name and 16 bytes of compressed data.
  cases.push_back({"CutInTheImageData", {good.begin(), good.begin() + long(idat) + 20}});
  // The end chunk takes the last 12 bytes; one more cuts the image data's check sum.
  cases.push_back({"CutInTheLastCheckSum", {good.begin(), good.end() - 13}});
  std::vector<unsigned char> flipped = good;
  // Offset 10 from the name is the seventh byte of the data. XOR with a value other than zero is
  // certain to change it, so the chunk's check sum no longer fits.
  flipped[idat + 10] ^= 0x5A;
  cases.push_back({"ImageDataChanged", flipped});
  std::vector<unsigned char> badSignature = good;
  badSignature[1] = 'Q';
  cases.push_back({"WrongSignature", badSignature});
  cases.push_back({"Text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}});
  std::vector<unsigned char> noise(2000);
  for (size_t i = 0; i < noise.size(); ++i) {
    // A fixed pattern, the same in each run. It begins with 7, so it already fails as a signature.
    noise[i] = static_cast<unsigned char>(i * 31 + 7);
  }
  cases.push_back({"Noise", noise});
  std::vector<unsigned char> noiseAfterSignature = noise;
  // With a proper signature in front, the same noise gets past the first check and has to be
  // refused as a chunk.
  std::copy(good.begin(), good.begin() + 8, noiseAfterSignature.begin());
  cases.push_back({"NoiseAfterTheSignature", noiseAfterSignature});
  // Well formed, but wider than any image the library makes.
  const std::vector<unsigned char> wideRow(IGraphicsHelper::kMaxImageSide + 1, 0x40);
  cases.push_back({"TooWide", referencePng(PNG_FORMAT_GRAY, png_uint_32(wideRow.size()), 1, wideRow.data())});

  for (const Case& c : cases) {
    VectorStream stream(c.bytes);
    IImage* image = QELGetGraphicsHelper()->loadImage(stream, kPngType);
    EXPECT_EQ(image, nullptr) << c.name;
    if (image != nullptr) {
      image->release();
    }
  }
  // The control: the undamaged bytes still load with all their pixels, so the refusals above come
  // from the damage.
  VectorStream intact(good);
  HeldImage control(QELGetGraphicsHelper()->loadImage(intact, kPngType));
  ASSERT_NE(control.get(), nullptr);
  EXPECT_EQ(pixelsOf(*control.get()), pixels);
}

// A stream that is no PNG is turned away after its first bytes, and one
// whose header names a small image is not read on for megabytes.
TEST(PngImages, TheSignatureAndHeaderAreCheckedBeforeTheRestIsRead) {
  // 8 MiB of one letter. The position afterwards tells how much the loader took before it gave up.
  VectorStream notPng(std::vector<unsigned char>(size_t(8) << 20, 'x'));
  EXPECT_EQ(QELGetGraphicsHelper()->loadImage(notPng, kPngType), nullptr);
  EXPECT_LE(notPng.position, 64);

  HeldImage small(bitmapWith(2, 3, std::vector<uint32_t>(6, 0xFF102030u)));
  VectorStream saved;
  ASSERT_TRUE(QELGetGraphicsHelper()->saveImage(saved, *small.get(), kPngType, nullptr));
  std::vector<unsigned char> padded = saved.bytes;
  // Not the end chunk: a long run of bytes where the image should end.
  padded.resize(padded.size() - 12);
  // 40 MiB of zeros stand where the 12 bytes of the end chunk were. A loader that first took in
  // the whole stream would end beyond 40 MiB, well over the 20 MiB allowed below.
  padded.resize(padded.size() + (size_t(40) << 20), 0);
  VectorStream endless(padded);
  EXPECT_EQ(QELGetGraphicsHelper()->loadImage(endless, kPngType), nullptr);
  EXPECT_LT(endless.position, 20 << 20);

  // The same file with its end chunk in place does load, so the missing end was the reason for the
  // refusal.
  VectorStream intact(saved.bytes);
  HeldImage read(QELGetGraphicsHelper()->loadImage(intact, kPngType));
  ASSERT_NE(read.get(), nullptr);
  EXPECT_EQ(read->getWidth(), 2);
}

// An image that does not come from the library and has nothing to write.
class EmptyImage final : public IImage {
 public:
  // Refuses even IImage, so saveImage can learn about this image only through the plain getters.
  tresult queryInterface(const UID& /*iid*/, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  int getWidth() const override { return width; }
  int getHeight() const override { return height; }
  uint32_t* getPixels() override { return pixels; }

  int width = 0;
  int height = 0;
  uint32_t* pixels = nullptr;
};

// Covers both ways a save can fail: an image that must be turned down by its pointer or size, and
// a stream that stops taking bytes.
TEST(PngImages, SavingFailsForImagesWithoutPixelsAndStreamsThatRefuse) {
  uint32_t onePixel = 0xFF00FF00u;
  struct Case {
    const char* name;
    int width, height;
    uint32_t* pixels;
  };
  // The last three cases share a valid pointer, so only the size is wrong. Just one word lies
  // behind it, and the size therefore has to be checked before the pixels are read.
  for (const Case& c : {Case{"NoPixels", 1, 1, nullptr}, Case{"NoWidth", 0, 1, &onePixel},
                        Case{"NegativeHeight", 1, -1, &onePixel},
                        Case{"TooLarge", IGraphicsHelper::kMaxImageSide + 1, 1, &onePixel}}) {
    EmptyImage image;
    image.width = c.width;
    image.height = c.height;
    image.pixels = c.pixels;
    VectorStream stream;
    EXPECT_FALSE(QELGetGraphicsHelper()->saveImage(stream, image, kPngType, nullptr)) << c.name;
  }

  HeldImage original(bitmapWith(3, 2, kSamplePixels));
  VectorStream full;
  // The signature and header chunk alone take 8 + 25 = 33 bytes, so some write is bound to be
  // refused, and saveImage must pass that on as false.
  full.writeLimit = 20;
  EXPECT_FALSE(QELGetGraphicsHelper()->saveImage(full, *original.get(), kPngType, nullptr));
}

}  // namespace
}  // namespace QEL
