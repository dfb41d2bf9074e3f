// ImageFile: PNG files of the GUI library's images, through streams and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/files/imagefile.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urlfiletype.h"
#include "qel/graphics.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using UrlTesting::textOf;

// The count is read by retaining and then taking what release returns, so it is the same
// afterwards as before. An object with two references goes to 3 and back, and the answer is 2. The
// pointer must be to a live object.
uint32_t countOf(IUnknown* unknown) {
  unknown->retain();
  return unknown->release();
}

// A bitmap of the GUI library with the pixels; the caller releases it.
IImage* makeImage(int width, int height, const std::vector<uint32_t>& pixels) {
  // The pixels are copied in as one run, row after row, so the vector must not hold more than
  // width * height values or the copy would write past the bitmap. The bitmap starts with one
  // reference, which the tests count on.
  IImage* image = QELGetGraphicsHelper()->createBitmap(width, height, IGraphicsHelper::kBitmapFormatRGBA, 1.0f);
  if (image != nullptr) {
    std::copy(pixels.begin(), pixels.end(), image->getPixels());
  }
  return image;
}

// The held image's interface, with the reference queryInterface added; null without one.
IImage* imageOf(ImageFile& file) {
  // Both outcomes fit one pointer: a caller that gets an image must release it, and a failed query
  // gives null with nothing to release.
  void* image = nullptr;
  return file.queryInterface(IImage::iid, &image) == kResultOk ? static_cast<IImage*>(image) : nullptr;
}

std::vector<uint32_t> pixelsOf(IImage& image) {
  // The pixels are copied out, width * height of them (3 * 2 gives 6), so the vector stays valid
  // after the image is released and can be compared as a whole.
  return std::vector<uint32_t>(image.getPixels(), image.getPixels() + image.getWidth() * image.getHeight());
}

// Six values for a 3 by 2 bitmap. The top bytes differ (0xFF, 0x80, 0x40 and 0x00), so a round
// trip has to keep more than fully opaque pixels exactly.
const std::vector<uint32_t> kPixels = {0xFF102030u, 0x80FFFFFFu, 0x00000000u, 0xFFABCDEFu, 0x40010203u, 0xFF000000u};

TEST(ImageFileTest, NewFileHasThePngTypeAndNoImage) {
  // The object is made through its registered name rather than with new, which also proves that
  // the class is in the registry and can be cast to its storable base.
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass("ImageFile");
  ASSERT_NE(record, nullptr);
  auto* file = static_cast<ImageFile*>(record->createObject());
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->canCast(StorableObject::metaClass));

  // The stale texts show that getFormat fills in all three fields even when it answers false. The
  // answer tells whether there is an image, not whether the type is known.
  FileType format("stale", "stale", "stale");
  EXPECT_FALSE(file->getFormat(format)) << "no image yet";
  EXPECT_EQ(textOf(format.extension), "png");
  EXPECT_EQ(textOf(format.mimeType), "image/png");
  EXPECT_EQ(textOf(format.description), "PNG Image");

  // Starting from a pointer that is not null proves that a failed query writes null itself,
  // instead of leaving what the caller had there.
  void* image = reinterpret_cast<void*>(1);
  EXPECT_EQ(file->queryInterface(IImage::iid, &image), kNoInterface);
  EXPECT_EQ(image, nullptr);
  void* storable = nullptr;
  // The file answers for its own interfaces even without an image. The successful query adds a
  // reference, which the release below gives back.
  ASSERT_EQ(file->queryInterface(IStorable::iid, &storable), kResultOk);
  EXPECT_EQ(storable, static_cast<IStorable*>(file));
  static_cast<IStorable*>(storable)->release();

  MemoryStreamObject stream;
  // save is overloaded for streams and for Storage; the cast picks the stream one. Without an
  // image it must fail before it writes a single byte.
  EXPECT_FALSE(file->save(static_cast<IByteStream&>(stream)));
  EXPECT_EQ(stream.getLength(), 0);
  file->release();
}

TEST(ImageFileTest, AnswersForItsImageAndKeepsItAlive) {
  IImage* image = makeImage(2, 1, {1, 2});
  ASSERT_NE(image, nullptr);
  auto* file = new ImageFile(image);
  // One reference is the test's own from makeImage, the other was added by the file's constructor.
  EXPECT_EQ(countOf(image), 2u);
  FileType format;
  EXPECT_TRUE(file->getFormat(format));

  IImage* answered = imageOf(*file);
  EXPECT_EQ(answered, image);
  EXPECT_EQ(countOf(image), 3u) << "the answer carries its own reference";
  answered->release();

  file->release();
  // Destroying the file gives back just the reference it took, so the test's own is the one left.
  EXPECT_EQ(countOf(image), 1u);
  image->release();
}

TEST(ImageFileTest, PixelsSurviveAStreamRoundTrip) {
  IImage* image = makeImage(3, 2, kPixels);
  auto* original = new ImageFile(image);
  // From here on only the file keeps the bitmap alive, so the save below also depends on the
  // reference it holds.
  image->release();
  MemoryStreamObject stream;
  ASSERT_TRUE(original->save(static_cast<IByteStream&>(stream)));
  // A PNG signature alone is 8 bytes long, so a longer stream must have content after it. Only the
  // first four bytes are compared here; the file test further down checks all eight.
  ASSERT_GT(stream.getLength(), 8);
  EXPECT_EQ(std::string(static_cast<const char*>(stream.getData()), 4), "\x89PNG");

  // Loading reads from the current position, so the stream has to go back to its start after the
  // save.
  stream.seek(0, IByteStream::kSeekSet);
  auto* copy = new ImageFile;
  ASSERT_TRUE(copy->load(static_cast<IByteStream&>(stream)));
  IImage* loaded = imageOf(*copy);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->getWidth(), 3);
  EXPECT_EQ(loaded->getHeight(), 2);
  EXPECT_EQ(pixelsOf(*loaded), kPixels);
  FileType format;
  EXPECT_TRUE(copy->getFormat(format));
  loaded->release();
  original->release();
  copy->release();
}

TEST(ImageFileTest, FailedLoadDropsTheHeldImage) {
  // The test keeps its own reference next to the file's, so the count can still be read after the
  // file has let go of the image.
  IImage* held = makeImage(1, 1, {0xFF00FF00u});
  auto* file = new ImageFile(held);
  ASSERT_EQ(countOf(held), 2u);

  // The signature is right but no valid chunk follows, so the data passes for a PNG at first and
  // fails only when it is decoded.
  std::string notAnImage = "\x89PNG\r\n\x1a\n but nothing more";
  MemoryStreamObject stream(notAnImage.data(), static_cast<int>(notAnImage.size()));
  EXPECT_FALSE(file->load(static_cast<IByteStream&>(stream)));
  EXPECT_EQ(countOf(held), 1u) << "the old image is released";
  EXPECT_EQ(imageOf(*file), nullptr);
  FileType format;
  EXPECT_FALSE(file->getFormat(format));
  EXPECT_EQ(textOf(format.mimeType), "image/png") << "the type stays";

  // A second failure, now with no image held: the load answers false again and there is nothing to
  // release.
  MemoryStreamObject empty;
  EXPECT_FALSE(file->load(static_cast<IByteStream&>(empty)));
  EXPECT_EQ(imageOf(*file), nullptr);
  held->release();
  file->release();
}

TEST(ImageFileTest, ALoadReplacesTheHeldImage) {
  IImage* first = makeImage(1, 1, {0xFF0000FFu});
  IImage* second = makeImage(2, 1, {0xFF00FF00u, 0x7FFF0000u});
  // The second image is written by a file of its own. The test keeps its reference so that the
  // loaded pixels can be compared with it at the end.
  auto* writer = new ImageFile(second);
  MemoryStreamObject stream;
  ASSERT_TRUE(writer->save(static_cast<IByteStream&>(stream)));
  writer->release();

  auto* file = new ImageFile(first);
  stream.seek(0, IByteStream::kSeekSet);
  ASSERT_TRUE(file->load(static_cast<IByteStream&>(stream)));
  EXPECT_EQ(countOf(first), 1u);
  IImage* loaded = imageOf(*file);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, second) << "a new image, read from the stream";
  EXPECT_EQ(pixelsOf(*loaded), pixelsOf(*second));
  loaded->release();
  file->release();
  first->release();
  second->release();
}

TEST(ImageFileTest, CloneSharesTheImage) {
  IImage* image = makeImage(1, 2, {0xFF111111u, 0xFF222222u});
  auto* file = new ImageFile(image);
  Object* cloned = file->clone();
  // The cast adds no reference: copy is the same object as cloned, so the one release of cloned
  // below ends both. The image then has three owners: the test, the file and the clone.
  auto* copy = castObject<ImageFile>(cloned->asUnknown());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(countOf(image), 3u);

  IImage* answered = imageOf(*copy);
  EXPECT_EQ(answered, image);
  answered->release();
  FileType format;
  EXPECT_TRUE(copy->getFormat(format));
  EXPECT_EQ(textOf(format.extension), "png");

  file->release();
  EXPECT_EQ(countOf(image), 2u) << "the clone keeps its own reference";
  cloned->release();
  EXPECT_EQ(countOf(image), 1u);
  image->release();
}

TEST(ImageFileTest, SavesToAndLoadsFromAFile) {
  // The folder object must outlive all file access below, as the paths are built from it.
  UrlTesting::TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  Url url;
  url.fromPosixPath((folder.path() + "/snapshot.png").c_str(), IUrlBase::kFile);

  IImage* image = makeImage(3, 2, kPixels);
  auto* original = new ImageFile(image);
  image->release();
  ASSERT_TRUE(original->saveToFile(url));
  original->release();

  std::ifstream written(folder.path() + "/snapshot.png", std::ios::binary);
  // The parentheses around the first iterator are needed; without them the line would declare a
  // function instead of a string.
  const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  auto* copy = new ImageFile;
  ASSERT_TRUE(copy->loadFromFile(url));
  IImage* loaded = imageOf(*copy);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(pixelsOf(*loaded), kPixels);
  loaded->release();

  Url missing;
  missing.fromPosixPath((folder.path() + "/missing.png").c_str(), IUrlBase::kFile);
  // A path with no file behind it makes the load answer false.
  EXPECT_FALSE(copy->loadFromFile(missing));
  copy->release();
}

}  // namespace
}  // namespace QEL
