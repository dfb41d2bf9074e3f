// Font: the framework's font record, a face name with size and style that
// hands the GUI library its plain record.
#pragma once

#include <cstdint>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"
#include "qel/theme.h"

namespace QEL {

struct Font {
  static constexpr int32_t kBold = 1;
  static constexpr int32_t kItalic = 2;

  String face;
  float size = 0;
  int32_t style = 0;
  float scale = 1.0f;

  Font() = default;
  explicit Font(const FontRecord& record);

  // The record for a call into the GUI library; its face points into
  // faceText, which must outlive it.
  FontRecord toRecord(MutableCString& faceText) const;

  bool isBold() const { return (style & kBold) != 0; }
};

// The font the GUI library uses where no style names one: copied once, on
// first use (the one-time static guard makes that safe from any thread),
// and let go at exit.
const Font& defaultFont();

}  // namespace QEL
