/*
 * Stores a view's settings and holds one reference to its parameter, which the destructor gives
 * back through the setter.
 */
#include "textview.h"

namespace QEL {

TextView::~TextView() { setParameter(nullptr); }

void TextView::initialize(const Rect& bounds, int32_t style, int32_t options) {
  bounds_ = bounds;
  style_ = style;
  options_ = options;
}

void TextView::setParameter(IUnknown* parameter) {
  if (parameter == parameter_) {
    return;
  }
  // The new parameter is retained first, since releasing the old one could otherwise destroy it.
  if (parameter != nullptr) {
    parameter->retain();
  }
  if (parameter_ != nullptr) {
    parameter_->release();
  }
  parameter_ = parameter;
}

void* TextView::otherInterface(const UID& requested) {
  return requested == IParameterView::iid ? static_cast<IParameterView*>(this) : nullptr;
}

}  // namespace QEL
