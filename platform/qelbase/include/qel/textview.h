// The text view of the GUI library (qelgui): a view that shows the text of
// a parameter in a given rectangle. Made through the plug-in manager (the
// library registers the class when it is loaded). Main thread only.
#pragma once

#include <cstdint>

#include "qel/base.h"
#include "qel/graphics.h"

namespace QEL {

constexpr UID kTextViewClass = makeUID(0xC4D27FC9, 0xFA79, 0x422F, 0x8F1A, 0x97E5C8C08A66);

class ITextView : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xF5B09F71, 0x6F3F, 0x4F03, 0xA54A, 0xB249B82962D6);

  // Style bits of initialize.
  static constexpr int32_t kMultiLine = 0x08;  // the text runs over several lines
  static constexpr int32_t kReadOnly = 0x01;   // options: the user cannot edit it

  // 3: where the view lies and how it shows its text. A view that is not
  // initialised lies at an empty rectangle with no style.
  virtual void initialize(const Rect& bounds, int32_t style, int32_t options) = 0;
  virtual void getBounds(Rect& bounds) const = 0;  // 4
  virtual int32_t getStyle() const = 0;                  // 5
  virtual int32_t getOptions() const = 0;                // 6

 protected:
  ~ITextView() = default;
};

// A view that shows (and edits) a parameter.
class IParameterView : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x8186D4BB, 0x76B6, 0x46F6, 0x889F, 0x9AD0EF501981);

  virtual IUnknown* getParameter() const = 0;  // 3: not retained for the caller; null when none
  // 4: the view holds a reference to the parameter (null: none) until it is
  // bound to another or goes.
  virtual void setParameter(IUnknown* parameter) = 0;

 protected:
  ~IParameterView() = default;
};

}  // namespace QEL
