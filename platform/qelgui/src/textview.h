// The text view: where it lies, how it shows its text and the parameter
// whose text it shows. Without a display it draws nothing; it keeps what
// it was told so that a presenter (or a test) can read it back.
#pragma once

#include "qel/refcountedobject.h"
#include "qel/textview.h"

namespace QEL {

class TextView final : public RefCountedObject<ITextView>, public IParameterView {
 public:
  static TextView* create() { return new TextView(); }

  tresult queryInterface(const UID& requested, void** obj) override {
    return RefCountedObject<ITextView>::queryInterface(requested, obj);
  }
  uint32_t retain() override { return RefCountedObject<ITextView>::retain(); }
  uint32_t release() override { return RefCountedObject<ITextView>::release(); }

  void initialize(const Rect& bounds, int32_t style, int32_t options) override;
  void getBounds(Rect& bounds) const override { bounds = bounds_; }
  int32_t getStyle() const override { return style_; }
  int32_t getOptions() const override { return options_; }

  IUnknown* getParameter() const override { return parameter_; }
  void setParameter(IUnknown* parameter) override;

 private:
  TextView() = default;
  ~TextView() override;

  void* otherInterface(const UID& requested) override;

  Rect bounds_;
  int32_t style_ = 0;
  int32_t options_ = 0;
  IUnknown* parameter_ = nullptr;
};

}  // namespace QEL
