// Colour palettes of the GUI library (qelgui), as palette and colour
// parameters hold them.
#pragma once

#include <cstdint>

#include "qel/base.h"

namespace QEL {

// A fixed list of colours (0xAARRGGBB).
class IPalette : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xBC2A3778, 0x2BB7, 0x4144, 0x932D, 0xDD5E85F41415);

  virtual int countColors() const = 0;  // 3
  // 4: false, with colour unchanged, when there is no colour at the index.
  virtual bool getColorAt(uint32_t& colour, int index) const = 0;

 protected:
  ~IPalette() = default;
};

}  // namespace QEL

// A new palette holding a copy of the count colours, one reference (the
// caller's); null for a negative count, or for null colours with a count
// above zero. A count of zero makes an empty palette.
QEL_EXPORT QEL::IPalette* QELCreatePalette(const uint32_t* colours, int count);
