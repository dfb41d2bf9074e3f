/*
 * Gives read access by index to a fixed colour list and creates such lists from a caller's array,
 * which is copied.
 */
#include "palette.h"

#include <new>

namespace QEL {

int Palette::countColors() const { return static_cast<int>(colours_.size()); }

bool Palette::getColorAt(uint32_t& colour, int index) const {
  if (index < 0 || static_cast<size_t>(index) >= colours_.size()) {
    return false;
  }
  colour = colours_[static_cast<size_t>(index)];
  return true;
}

}  // namespace QEL

QEL_EXPORT QEL::IPalette* QELCreatePalette(const uint32_t* colours, int count) {
  // A null array is accepted with a count of 0 and gives an empty palette.
  if (count < 0 || (colours == nullptr && count > 0)) {
    return nullptr;
  }
  try {
    return new QEL::Palette(std::vector<uint32_t>(colours, colours + count));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
