// PNG files as the image files and resources of documents and plug-ins are
// read: the whole input is the file. libpng sees hostile chunks, sizes and
// compressed data behind the helper's own checks. An image that was read is
// written back and must read again with the same size and pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/storage/memorystreamobject.h"
#include "qel/filetypes.h"
#include "qel/graphics.h"
#include "quietdebugoutput.h"

namespace {

const QEL::FileTypeRecord kPngType{"PNG Image", "png", "image/png"};

// Holds one reference to an image for the length of a run.
class HeldImage {
 public:
  explicit HeldImage(QEL::IImage* image) : image_(image) {}
  HeldImage(const HeldImage&) = delete;
  HeldImage& operator=(const HeldImage&) = delete;
  ~HeldImage() {
    if (image_ != nullptr) {
      image_->release();
    }
  }
  QEL::IImage* get() const { return image_; }

 private:
  QEL::IImage* image_;
};

bool samePixels(QEL::IImage& a, QEL::IImage& b) {
  if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
    return false;
  }
  const size_t count = static_cast<size_t>(a.getWidth()) * static_cast<size_t>(a.getHeight());
  return std::memcmp(a.getPixels(), b.getPixels(), count * sizeof(uint32_t)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) {
    return 0;
  }
  // A copy the size of the input, so reading one byte past it is caught.
  std::vector<uint8_t> file(data, data + size);
  QEL::IGraphicsHelper* helper = QELGetGraphicsHelper();

  QEL::MemoryStreamObject input(file.empty() ? nullptr : file.data(), static_cast<int>(file.size()));
  HeldImage image(helper->loadImage(input, kPngType));
  if (image.get() == nullptr) {
    return 0;
  }
  const int width = image.get()->getWidth();
  const int height = image.get()->getHeight();
  if (width < 1 || height < 1 || width > QEL::IGraphicsHelper::kMaxImageSide ||
      height > QEL::IGraphicsHelper::kMaxImageSide || image.get()->getPixels() == nullptr) {
    __builtin_trap();
  }

  // What this system writes, it must be able to read.
  QEL::MemoryStreamObject output;
  if (!helper->saveImage(output, *image.get(), kPngType, nullptr)) {
    __builtin_trap();
  }
  output.seek(0, QEL::IByteStream::kSeekSet);
  HeldImage again(helper->loadImage(output, kPngType));
  if (again.get() == nullptr || !samePixels(*image.get(), *again.get())) {
    __builtin_trap();
  }
  return 0;
}
