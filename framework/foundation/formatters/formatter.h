// Formatter: turns a value into display text and display text back into a
// value. Parameters show their value through one; scripts reach one through
// Boxed::Formatter.
#pragma once

#include "qel/base.h"

namespace QEL {

class String;
class Variant;

class Formatter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x08E5A60D, 0xB0AC, 0x4D1C, 0x8BF6, 0x6F9A27FE416F);

  // Flag of getFlags: the formatter works on the normalized value (0..1) of
  // a parameter rather than on its plain value.
  static constexpr int kNormalized = 1;

  virtual int getFlags() const = 0;  // 3
  // 4: replaces text with the value's text; false leaves text unchanged.
  virtual bool print(String& text, const Variant& value) const = 0;
  // 5: reads the text into value; false leaves value unchanged.
  virtual bool scan(Variant& value, const String& text) const = 0;
  // 6: the name the formatter was registered under.
  virtual const char* getName() const = 0;

 protected:
  ~Formatter() = default;
};

}  // namespace QEL
