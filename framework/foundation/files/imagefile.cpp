/*
 * Keeps one reference-counted image and leaves encoding and decoding to the graphics helper. The
 * constructor looks up the PNG file type once; save and load pass it on to name the format, and
 * copies take it over without asking the registry again. Each object owns one reference to its
 * image and one to its options, which the destructor gives back.
 */
#include "foundation/files/imagefile.h"

#include "foundation/text/mutablecstring.h"
#include "foundation/object/systemidentifiers.h"
#include "qel/filetypes.h"
#include "qel/graphics.h"

namespace QEL {

QEL_DEFINE_CLASS(ImageFile, StorableObject, nullptr);

namespace {

// The file type in the form the graphics helper reads; the texts live as
// long as this value.
class FileTypeTexts {
 public:
  explicit FileTypeTexts(const FileType& type)
      : description(MutableCString::fromString(type.description, kEncodingUtf8)),
        extension(MutableCString::fromString(type.extension, kEncodingUtf8)),
        mimeType(MutableCString::fromString(type.mimeType, kEncodingUtf8)) {}

  // The record only points into the three converted texts, so this object must outlive every use
  // of it; save and load therefore keep it in a named local.
  FileTypeRecord record() const { return FileTypeRecord{description.str(), extension.str(), mimeType.str()}; }

 private:
  MutableCString description;
  MutableCString extension;
  MutableCString mimeType;
};

}  // namespace

ImageFile::ImageFile(IImage* imageToHold) : image(imageToHold) {
  IFileTypeRegistry* registry = QELGetFileTypeRegistry();
  const String pngMimeType(Ids::imagePng.str());
  const FileTypeRecord* record = registry != nullptr ? registry->getFileTypeOfMimeType(pngMimeType.object()) : nullptr;
  if (record != nullptr) {
    fileType = FileType(*record);
  }
  if (image != nullptr) {
    image->retain();
  }
}

// Copying the pointers alone would leave two destructors releasing one reference, hence the
// retains. A later load on either object replaces only its own pointer.
ImageFile::ImageFile(const ImageFile& other)
    : StorableObject(other), options(other.options), image(other.image), fileType(other.fileType) {
  if (options != nullptr) {
    options->retain();
  }
  if (image != nullptr) {
    image->retain();
  }
}

ImageFile::~ImageFile() {
  if (image != nullptr) {
    image->release();
  }
  if (options != nullptr) {
    options->release();
  }
}

// The image answers for itself: the pointer handed out belongs to the image, and its reference
// counts there, not on this object.
tresult ImageFile::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IImage::iid) {
    if (image == nullptr) {
      *obj = nullptr;
      return kNoInterface;
    }
    return image->queryInterface(interfaceId, obj);
  }
  return StorableObject::queryInterface(interfaceId, obj);
}

// The format is filled in even when no image is held; only the return value tells the difference.
bool ImageFile::getFormat(FileType& format) const {
  format = fileType;
  return image != nullptr;
}

bool ImageFile::save(IByteStream& stream) const {
  if (image == nullptr) {
    return false;
  }
  const FileTypeTexts type(fileType);
  return QELGetGraphicsHelper()->saveImage(stream, *image, type.record(), options);
}

bool ImageFile::load(IByteStream& stream) {
  const FileTypeTexts type(fileType);
  // The loaded image is kept without a retain: the reference that comes with it becomes this
  // object's and is released by the destructor or the next load.
  IImage* loaded = QELGetGraphicsHelper()->loadImage(stream, type.record());
  if (image != nullptr) {
    image->release();
  }
  image = loaded;
  return image != nullptr;
}

Object* ImageFile::clone() const { return new ImageFile(*this); }

}  // namespace QEL
