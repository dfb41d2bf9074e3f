// ImagePngCodec: PNG files read into and written from images, over libpng.
#pragma once

#include "qel/graphics.h"

namespace QEL {

class IByteStream;
class Image;
struct FileTypeRecord;

class ImagePngCodec {
 public:
  // Whether the file type names PNG: MIME type "image/png" or extension
  // "png", ignoring case.
  static bool handles(const FileTypeRecord& type);

  // The image in the rest of the stream (one reference), or null when it is
  // no complete PNG, too large, or memory runs out.
  static Image* decode(IByteStream& stream);

  // Writes the image as PNG at the stream's position; false when the image
  // has no pixels or a size outside [1, IGraphicsHelper::kMaxImageSide], or
  // the stream refuses the bytes.
  static bool encode(IByteStream& stream, IImage& image);
};

}  // namespace QEL
