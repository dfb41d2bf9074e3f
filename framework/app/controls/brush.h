// Brush: a colour fill as the GUI library takes it, holding its own
// reference to a brush object.
#pragma once

#include <cstdint>

#include "foundation/base/ownedpointers.h"
#include "qel/graphics.h"

namespace QEL {

struct Brush {
  int32_t kind = BrushRecord::kSolid;
  uint32_t colour = 0xFF000000u;
  SharedPtr<IUnknown> object;

  static Brush solid(uint32_t colour) {
    Brush brush;
    brush.colour = colour;
    return brush;
  }
  static Brush ofObject(IUnknown* object) {
    Brush brush;
    brush.kind = BrushRecord::kObject;
    brush.object = object;
    return brush;
  }

  // Valid while this brush holds its object.
  BrushRecord record() const { return BrushRecord{kind, colour, object.get()}; }
};

}  // namespace QEL
