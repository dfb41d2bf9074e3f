/*
 * Shows a titled variant as its title instead of its value.
 */
#include "foundation/values/titledvariant.h"

namespace QEL {

bool TitledVariant::toString(String& text) const {
  text = title;
  return true;
}

}  // namespace QEL
