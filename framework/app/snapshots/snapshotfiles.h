// SnapshotFiles: where a user's snapshot of a class is stored, and the
// thumbnails made of it.
#pragma once

#include "foundation/text/string.h"
#include "qel/base.h"

namespace QEL {

class IImage;
class Url;

class SnapshotFiles {
 public:
  static constexpr const char* kUnknownVendor = "(Unknown Vendor)";
  static constexpr const char* kOriginalSuffix = ".original";
  static constexpr const char* kDoubleSizeSuffix = "@2x";
  static constexpr const char* kImageExtension = ".png";

  struct Size {
    int width;
    int height;
  };

  // The base name of the class's files (its name) and the vendor folder's
  // name, each made a legal file name. A class without a vendor goes to
  // "(Unknown Vendor)"; one without a name is named after its UID text.
  static void getFileNames(String& base, String& vendor, const UID& classID);

  // The thumbnail sizes of a width x height picture: the double-size one a
  // quarter of the picture (rounded up to even), the other half of that.
  // Neither side falls below one pixel, so tiny pictures still get files.
  static void getThumbnailSizes(Size& thumbnail, Size& thumbnail2x, int width, int height);

  // A new bitmap (one reference) of the size showing the whole image, or
  // null when none could be made.
  static IImage* scaleImage(IImage& image, const Size& size);

  // Writes the image as a PNG file, in place of an old one only once it is complete.
  static bool writeImage(IImage& image, const Url& location);
};

}  // namespace QEL
