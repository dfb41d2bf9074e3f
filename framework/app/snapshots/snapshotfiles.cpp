/*
 * Works out the file names for a class's pictures, sizes and draws the thumbnails, and writes
 * images to disk. The functions are independent of each other and share no state: each one asks
 * for the system service it needs. The bitmap that scaleImage() returns belongs to the caller and
 * can go straight to writeImage(), which does not take it over.
 */
#include "app/snapshots/snapshotfiles.h"

#include <algorithm>

#include "app/plugins/pluginclass.h"
#include "foundation/files/imagefile.h"
#include "foundation/text/uidtext.h"
#include "foundation/urls/url.h"
#include "qel/filesystem.h"
#include "qel/graphics.h"
#include "qel/plugins.h"

namespace QEL {

namespace {

String legalFileName(const String& text) {
  IFileUtilities* utilities = QELGetFileUtilities();
  String legal = utilities != nullptr ? String::takeOver(utilities->createLegalFileName(text.object())) : text;
  // A vendor "Acme Inc." must not end up as a folder whose name the system
  // reads differently (or refuses) because of its trailing dot.
  int length = legal.length();
  // Counts back over the dots: "Acme Audio..." shrinks from 13 characters to 10. A text of dots
  // alone becomes empty, and getFileNames() then puts its substitute in place.
  while (length > 0 && legal.characters()[length - 1] == u'.') {
    --length;
  }
  if (length != legal.length()) {
    String cut;
    legal.substring(cut, 0, length);
    return cut;
  }
  return legal;
}

// Second choice for the vendor, asked when the class itself names none.
String factoryVendor(const IPlugInClassDescription& description) {
  IClassFactory* factory = description.getClassFactory();
  if (factory == nullptr) {
    return String();
  }
  PlugInVersionRecord version;
  factory->getVersion(version);
  return String(version.vendor);
}

}  // namespace

void SnapshotFiles::getFileNames(String& base, String& vendor, const UID& classID) {
  base.clear();
  vendor.clear();
  IPlugInManager* manager = QELGetPlugInManager();
  IPlugInClassDescription* description = manager != nullptr ? manager->getClassDescription(classID) : nullptr;
  if (description != nullptr) {
    const PlugInClass plugInClass(*description);
    vendor = plugInClass.getVendor();
    if (vendor.isEmpty()) {
      vendor = factoryVendor(*description);
    }
    if (!vendor.isEmpty()) {
      vendor = legalFileName(vendor);
    }
    base = legalFileName(plugInClass.getName());
  }
  // Tested after the names were made legal, so this covers an unknown class, a missing name and
  // one that was trimmed to nothing.
  if (vendor.isEmpty()) {
    vendor.assign(kUnknownVendor);
  }
  if (base.isEmpty()) {
    formatUID(classID, base);
  }
}

void SnapshotFiles::getThumbnailSizes(Size& thumbnail, Size& thumbnail2x, int width, int height) {
  // An odd quarter goes up by one so that halving it is exact: 1004 / 4 = 251 becomes 252, and the
  // single-size side 126. A side of 3 gives 0, which max() lifts to 1.
  auto quarter = [](int side) {
    const int part = side / 4;
    return std::max(1, part % 2 != 0 ? part + 1 : part);
  };
  thumbnail2x = Size{quarter(width), quarter(height)};
  thumbnail = Size{std::max(1, thumbnail2x.width / 2), std::max(1, thumbnail2x.height / 2)};
}

IImage* SnapshotFiles::scaleImage(IImage& image, const Size& size) {
  IGraphicsHelper* helper = QELGetGraphicsHelper();
  IImage* bitmap = helper->createBitmap(size.width, size.height, IGraphicsHelper::kBitmapFormatRGBA, 1.0f);
  if (bitmap == nullptr) {
    return nullptr;
  }
  IGraphicsPort* port = helper->createGraphicsPort(*bitmap);
  const bool drawn = port != nullptr &&
                     port->drawImage(image, ImageRect{0, 0, image.getWidth(), image.getHeight()},
                                     ImageRect{0, 0, size.width, size.height}, 1.0f, IGraphicsPort::kDrawInterpolated);
  // The port is released whether or not drawing worked; the bitmap survives only if it was drawn.
  if (port != nullptr) {
    port->release();
  }
  if (!drawn) {
    bitmap->release();
    return nullptr;
  }
  return bitmap;
}

bool SnapshotFiles::writeImage(IImage& image, const Url& location) {
  ImageFile* file = new ImageFile(&image);
  const bool written = file->saveToFile(location);
  file->release();
  return written;
}

}  // namespace QEL
