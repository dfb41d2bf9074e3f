#include "foundation/object/constantidentifier.h"

#include <memory>

namespace QEL {

void ConstantIdentifier::define() {
  const char* text = QELGetConstantCString(value_.str());
  if (text == nullptr) {
    return;
  }
  // value_ only borrows its text (no buffer), so replacing it frees nothing.
  std::destroy_at(&value_);
  std::construct_at(&value_, text);
}

}  // namespace QEL
