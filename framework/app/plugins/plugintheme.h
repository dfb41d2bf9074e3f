// The themes that plug-in class and category icons are looked up in.
#pragma once

#include "qel/theme.h"

namespace QEL {

class IImage;

// The current theme and, when it is another one, the application's theme as
// the fall-back. Lives on the stack of one look-up.
struct PlugInThemes {
  PlugInThemes();

  // The image of the name in the current theme, else in the fall-back; null
  // when neither has it. Not retained.
  IImage* findImage(const char* name) const;

  ITheme* current = nullptr;
  ITheme* fallback = nullptr;
};

}  // namespace QEL
