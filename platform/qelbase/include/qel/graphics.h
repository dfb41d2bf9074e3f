// The graphics helper of the GUI library (qelgui).
#pragma once

#include "qel/base.h"

namespace QEL {

// Colours are 0xAARRGGBB.
class IGraphicsHelper : public IUnknown {
 public:
  // 3: parses "#RRGGBB" or "#RRGGBBAA"; false leaves colour unchanged.
  virtual bool parseColor(uint32_t& colour, const char* text) = 0;
  // 4: writes the colour's text ("#RRGGBB", with "AA" appended when the colour
  // is not opaque and flags bit 0 is set) into buffer; false when it does not fit.
  virtual bool colorToText(uint32_t colour, char* buffer, int size, int flags) = 0;

 protected:
  ~IGraphicsHelper() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IGraphicsHelper* QELGetGraphicsHelper();
