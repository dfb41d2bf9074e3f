// GraphicsPort: draws images, scaled, into one bitmap.
#pragma once

#include "qel/graphics.h"
#include "qel/refcountedobject.h"

namespace QEL {

class GraphicsPort final : public RefCountedObject<IGraphicsPort, kNoInterface> {
 public:
  // Holds a reference to the bitmap for as long as the port lives.
  explicit GraphicsPort(IImage& bitmap);

  bool drawImage(IImage& image, const ImageRect& source, const ImageRect& target, float opacity,
                 int mode) override;

 private:
  ~GraphicsPort() override;

  IImage& bitmap_;
};

}  // namespace QEL
