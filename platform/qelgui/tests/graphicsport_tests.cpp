// Drawing scaled images into bitmaps, images of several resolutions, and
// images read from files by location.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "guitestsupport.h"
#include "qel/filesystem.h"
#include "qel/filetypes.h"
#include "qel/graphics.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

// Takes over the reference its object arrives with: it does not retain, and it releases once at
// the end of the scope. Null is allowed, so a failed creation can be held and then checked.
// Copying is deleted because two holders would release the same reference twice.
template <class T>
class Held {
 public:
  explicit Held(T* object) : object_(object) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (object_ != nullptr) {
      object_->release();
    }
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }

 private:
  T* object_;
};

// Returns an image whose reference the caller must release, which the tests do by wrapping it in
// Held. The default fill of 0 is fully transparent, so a pixel that differs from 0 later shows
// that something was drawn there.
IImage* bitmap(int width, int height, uint32_t fill = 0) {
  IImage* image = QELGetGraphicsHelper()->createBitmap(width, height, IGraphicsHelper::kBitmapFormatRGBA, 1.0f);
  if (image != nullptr) {
    std::fill(image->getPixels(), image->getPixels() + width * height, fill);
  }
  return image;
}

// Rows lie one after the other without padding: in an image 5 wide, pixel (4, 2) is element 2 * 5
// + 4 = 14. The coordinates are not checked.
uint32_t pixelAt(IImage& image, int x, int y) { return image.getPixels()[y * image.getWidth() + x]; }

int channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// Compares channel by channel, since one step of red changes the whole number by 65536 and a
// tolerance on that number would mean nothing. Alpha is held to the same tolerance as the colours.
bool near(uint32_t pixel, uint32_t expected, int tolerance = 3) {
  for (int shift : {0, 8, 16, 24}) {
    if (std::abs(channel(pixel, shift) - channel(expected, shift)) > tolerance) {
      return false;
    }
  }
  return true;
}

// Stretches the full source over the full target. The port lives only for this call, so it is
// released before the caller reads the pixels, and a port that could not be created gives false
// instead of a call through null.
bool drawWhole(IImage& target, IImage& source, float opacity = 1.0f, int mode = IGraphicsPort::kDrawInterpolated) {
  Held<IGraphicsPort> port(QELGetGraphicsHelper()->createGraphicsPort(target));
  return port.get() != nullptr &&
         port->drawImage(source, ImageRect{0, 0, source.getWidth(), source.getHeight()},
                         ImageRect{0, 0, target.getWidth(), target.getHeight()}, opacity, mode);
}

TEST(GraphicsPort, ShrinkingAveragesEverySourcePixel) {
  // One-pixel columns of red and blue: a filter that skips pixels would
  // give pure red or pure blue; averaging gives the mix everywhere.
  Held<IImage> stripes(bitmap(40, 20));
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      stripes->getPixels()[y * 40 + x] = x % 2 == 0 ? 0xFFFF0000u : 0xFF0000FFu;
    }
  }
  Held<IImage> small(bitmap(10, 5));
  // Each target pixel covers four source columns, two red and two blue, so red and blue both come
  // to about half of 255, which is 0x80, while green stays 0 and alpha 0xFF.
  ASSERT_TRUE(drawWhole(*small.get(), *stripes.get()));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_TRUE(near(pixelAt(*small.get(), x, y), 0xFF800080u, 4)) << x << "," << y << " " << std::hex
                                                                     << pixelAt(*small.get(), x, y);
    }
  }
}

TEST(GraphicsPort, OpaquePicturesStayOpaqueToTheirEdges) {
  Held<IImage> source(bitmap(101, 61, 0xFF336699u));
  // 101 by 61 does not divide evenly into the two smaller sizes, so their edge pixels cover
  // fractions of source pixels; a filter that mixed in transparency from outside the picture would
  // lower the alpha there. The third size is an exact doubling.
  for (const auto& size : {std::pair{25, 15}, std::pair{12, 7}, std::pair{202, 122}}) {
    Held<IImage> target(bitmap(size.first, size.second));
    ASSERT_TRUE(drawWhole(*target.get(), *source.get()));
    for (int y = 0; y < size.second; ++y) {
      for (int x = 0; x < size.first; ++x) {
        ASSERT_TRUE(near(pixelAt(*target.get(), x, y), 0xFF336699u, 1))
            << size.first << "x" << size.second << " at " << x << "," << y;
      }
    }
  }
}

TEST(GraphicsPort, OpacityKeepsTheColourAndScalesTheAlpha) {
  Held<IImage> source(bitmap(4, 4, 0xFF20C040u));
  Held<IImage> target(bitmap(4, 4));
  ASSERT_TRUE(drawWhole(*target.get(), *source.get(), 0.5f, IGraphicsPort::kDrawNearest));
  // Half of alpha 255 is about 0x80, while 20, C0 and 40 stay as they were: the bitmap keeps its
  // colours unmultiplied by alpha. Premultiplied pixels would show about half of each colour.
  EXPECT_TRUE(near(pixelAt(*target.get(), 1, 2), 0x8020C040u, 2)) << std::hex << pixelAt(*target.get(), 1, 2);
}

TEST(GraphicsPort, DrawsOnlyIntoTheTargetRectangle) {
  Held<IImage> source(bitmap(2, 2, 0xFFFFFFFFu));
  Held<IImage> target(bitmap(8, 4, 0xFF000000u));
  Held<IGraphicsPort> port(QELGetGraphicsHelper()->createGraphicsPort(*target.get()));
  // The rectangle is given as left, top, width and height, so it covers columns 4 to 7 of the
  // eight; column 3 is the last that must keep its black.
  ASSERT_TRUE(port->drawImage(*source.get(), ImageRect{0, 0, 2, 2}, ImageRect{4, 0, 4, 4}, 1.0f,
                              IGraphicsPort::kDrawNearest));
  EXPECT_EQ(pixelAt(*target.get(), 3, 1), 0xFF000000u);
  EXPECT_EQ(pixelAt(*target.get(), 4, 1), 0xFFFFFFFFu);
  EXPECT_EQ(pixelAt(*target.get(), 7, 3), 0xFFFFFFFFu);
}

TEST(GraphicsPort, RefusesWhatCannotBeDrawn) {
  Held<IImage> source(bitmap(4, 4, 0xFFFFFFFFu));
  Held<IImage> target(bitmap(4, 4));
  Held<IGraphicsPort> port(QELGetGraphicsHelper()->createGraphicsPort(*target.get()));
  struct Case {
    const char* name;
    ImageRect source;
    ImageRect target;
    float opacity;
    int mode;
  };
  const Case cases[] = {
      {"EmptySource", {0, 0, 0, 4}, {0, 0, 4, 4}, 1.0f, 1},
      {"NegativeTarget", {0, 0, 4, 4}, {0, 0, 4, -1}, 1.0f, 1},
      {"OpacityAboveOne", {0, 0, 4, 4}, {0, 0, 4, 4}, 1.5f, 1},
      {"OpacityNotANumber", {0, 0, 4, 4}, {0, 0, 4, 4}, std::nanf(""), 1},
      {"UnknownMode", {0, 0, 4, 4}, {0, 0, 4, 4}, 1.0f, 7},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(port->drawImage(*source.get(), c.source, c.target, c.opacity, c.mode)) << c.name;
  }
  // The target started at 0 and the source is white, so a refused call that had drawn even part of
  // its picture would show here.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(target->getPixels()[i], 0u);
  }
  // A source rectangle beyond the image is clipped, not read past its end.
  EXPECT_TRUE(port->drawImage(*source.get(), ImageRect{2, 2, 4, 4}, ImageRect{0, 0, 4, 4}, 1.0f,
                              IGraphicsPort::kDrawNearest));
  // Of the 4 by 4 source rectangle at (2, 2) only 2 by 2 pixels lie inside the image. At a scale
  // of one they fill the top left quarter of the target, and the rest, such as (3, 3), stays
  // untouched.
  EXPECT_EQ(pixelAt(*target.get(), 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixelAt(*target.get(), 3, 3), 0u);
}

TEST(MultiResolutionImage, AnswersAsItsFirstRepresentationAndListsTheOthers) {
  Held<IImage> one(bitmap(3, 2, 0xFF010203u));
  Held<IImage> two(bitmap(6, 4, 0xFF040506u));
  IImage* images[] = {one.get(), two.get()};
  const float scales[] = {1.0f, 2.0f};
  // The images and their scales are matched by index. The combined image is declared after its
  // parts and is therefore released before them.
  Held<IImage> multi(QELGetGraphicsHelper()->createMultiResolutionImage(images, scales, 2));
  ASSERT_NE(multi.get(), nullptr);
  EXPECT_EQ(multi->getWidth(), 3);
  EXPECT_EQ(multi->getHeight(), 2);
  EXPECT_EQ(multi->getPixels()[0], 0xFF010203u);

  void* found = nullptr;
  ASSERT_EQ(multi->queryInterface(IMultiResolutionImage::iid, &found), kResultOk);
  // The interface comes with a reference of its own, which this holder gives back apart from the
  // one held by multi.
  Held<IMultiResolutionImage> representations(static_cast<IMultiResolutionImage*>(found));
  EXPECT_EQ(representations->countRepresentations(), 2);
  EXPECT_EQ(representations->getRepresentation(1), two.get());
  EXPECT_EQ(representations->getScaleFactor(1), 2.0f);
  // With two representations, index 2 is the first past the end and answers null.
  EXPECT_EQ(representations->getRepresentation(2), nullptr);

  IImage* withNull[] = {one.get(), nullptr};
  EXPECT_EQ(QELGetGraphicsHelper()->createMultiResolutionImage(withNull, scales, 2), nullptr);
  const float zero[] = {1.0f, 0.0f};
  EXPECT_EQ(QELGetGraphicsHelper()->createMultiResolutionImage(images, zero, 2), nullptr);
  EXPECT_EQ(QELGetGraphicsHelper()->createMultiResolutionImage(images, scales, 0), nullptr);
}

TEST(ImageFileLoading, ReadsAPngByItsLocationAndNothingElse) {
  TestSupport::TemporaryFolder folder;
  const FileTypeRecord png{"PNG Image", "png", "image/png"};
  Held<IImage> picture(bitmap(5, 3, 0xFF112233u));
  {
    // The inner block releases the stream before the file is read again. The name ends in upper
    // case while the type record says "png", so loading must not depend on the case of the
    // extension.
    Held<guitest::PathUrl> url(new guitest::PathUrl(folder / "Picture.PNG", IUrlBase::kFile));
    Held<IByteStream> stream(QELGetFileSystem()->openStream(*url.get(), FileOpenMode::kCreateFile, 0));
    ASSERT_NE(stream.get(), nullptr);
    ASSERT_TRUE(QELGetGraphicsHelper()->saveImage(*stream.get(), *picture.get(), png, nullptr));
  }
  Held<guitest::PathUrl> url(new guitest::PathUrl(folder / "Picture.PNG", IUrlBase::kFile));
  Held<IImage> loaded(QELGetGraphicsHelper()->loadImageFile(*url.get()));
  ASSERT_NE(loaded.get(), nullptr);
  EXPECT_EQ(loaded->getWidth(), 5);
  // The last pixel of the 5 by 3 picture; PNG is lossless, so the comparison can be exact.
  EXPECT_EQ(pixelAt(*loaded.get(), 4, 2), 0xFF112233u);

  guitest::writeFile(folder / "notes.txt", "not a picture");
  guitest::writeFile(folder / "broken.png", "not a picture either");
  // Three different failures: no file at all, a file of another type, and a file with the right
  // extension whose content is no PNG.
  for (const char* name : {"missing.png", "notes.txt", "broken.png"}) {
    Held<guitest::PathUrl> other(new guitest::PathUrl(folder / name, IUrlBase::kFile));
    EXPECT_EQ(QELGetGraphicsHelper()->loadImageFile(*other.get()), nullptr) << name;
  }
}

}  // namespace
}  // namespace QEL
