// The text library's value services (qeltext): reading a value from text and
// the ordered dictionaries of texts.
#pragma once

#include "qel/text.h"
#include "qel/variantrecord.h"

namespace QEL {

// Keys and values are UTF-16 string objects. Entries keep the order in which
// their keys were first set; keys are unique and compared exactly (case
// matters), so setting a key again replaces its value in place.
//
// Object results are borrowed: no reference is handed out, and they stay
// valid while the entry exists and this dictionary holds them.
class IStringDictionary : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xEA3B3F22, 0x9F08, 0x45D2, 0xA780, 0x4B0BF61E0787);

  virtual int count() const = 0;                                      // 5
  virtual IStringObject* keyAt(int index) const = 0;                  // 6: null out of range
  virtual IStringObject* valueAt(int index) const = 0;                // 7: null out of range
  virtual IStringObject* valueFor(const IStringObject* key) const = 0;  // 8: null when absent
  // 10: the key is copied, the value shared (copy-on-write); a null value
  // reads as the empty string. Fails for a null key.
  virtual tresult set(const IStringObject* key, const IStringObject* value) = 0;
  virtual bool remove(const IStringObject* key) = 0;  // 11: false when absent
  virtual void removeAll() = 0;                       // 12
  // 13: afterwards this dictionary holds the other's entries in the other's
  // order and nothing else. Fails for null, leaving the entries unchanged.
  virtual tresult copyFrom(const IStringDictionary* other) = 0;

 protected:
  ~IStringDictionary() = default;
};

// The same with zero-terminated 8-bit keys and values, compared byte by byte.
// Text results stay valid until their entry is changed or removed.
class ICStringDictionary : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xF60D4B7B, 0x5FF3, 0x4213, 0x8BDF, 0xD9656064B892);

  virtual int count() const = 0;                           // 5
  virtual const char* keyAt(int index) const = 0;          // 6: null out of range
  virtual const char* valueAt(int index) const = 0;        // 7: null out of range
  virtual const char* valueFor(const char* key) const = 0;  // 8: null when absent
  // 10: both texts are copied; a null value reads as "". Fails for a null key.
  virtual tresult set(const char* key, const char* value) = 0;
  virtual bool remove(const char* key) = 0;  // 11: false when absent
  virtual void removeAll() = 0;              // 12
  // 13: as IStringDictionary::copyFrom.
  virtual tresult copyFrom(const ICStringDictionary* other) = 0;

 protected:
  ~ICStringDictionary() = default;
};

}  // namespace QEL

// Reads text as a value: a text that is entirely a decimal integer (optional
// sign, within the 64-bit range) gives an integer; else one that is entirely
// a decimal number (point and exponent optional) gives a double, unless it
// is too large or too small for one; anything else, the empty text, "inf",
// "nan" and hexadecimal included, gives the string itself (out
// holds the same object with a reference of its own; null text reads as the
// empty string). Blanks around a number make it text. out is overwritten
// without releasing what it held. Fails only for a null out.
QEL_EXPORT QEL::tresult QELParseVariantString(QEL::VariantRecord* out, const QEL::IStringObject* text);
// The same reading of numbers for 8-bit (ASCII or UTF-8) text: true and out
// set (type and value only) when the whole text is a number, else false.
QEL_EXPORT bool QELParseNumberText(QEL::VariantRecord* out, const char* text, size_t length);

// New empty dictionaries with one reference, or null when memory runs out.
QEL_EXPORT QEL::IStringDictionary* QELCreateStringDictionary();
QEL_EXPORT QEL::ICStringDictionary* QELCreateCStringDictionary();
