// ImageFile: an image of the GUI library stored to and read from files and
// streams as PNG.
#pragma once

#include "foundation/files/storableobject.h"
#include "foundation/urls/urlfiletype.h"

namespace QEL {

class IImage;

// The graphics helper reads and writes the pixels in the format that the
// file type names. queryInterface answers the image interface for the held
// image (and not at all without one).
class ImageFile : public StorableObject {
  QEL_DECLARE_CLASS(ImageFile)
 public:
  // Holds the image, when given, with a reference of its own.
  explicit ImageFile(IImage* image = nullptr);
  // Shares the other's image and encoder options.
  ImageFile(const ImageFile& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;

  using StorableObject::load;
  using StorableObject::save;

  // The PNG type of the file-type registry (empty when it knows none);
  // answers whether an image is held.
  bool getFormat(FileType& format) const override;
  // False without an image or when the graphics helper cannot write it.
  bool save(IByteStream& stream) const override;
  // Replaces the held image by the one read, dropping it when none could be
  // read; answers whether one was.
  bool load(IByteStream& stream) override;

  Object* clone() const override;

 protected:
  ~ImageFile() override;

 private:
  IUnknown* options = nullptr;
  IImage* image = nullptr;
  FileType fileType;
};

}  // namespace QEL
