// The interfaces through which native code sets and gets the plain value of
// a boxed value without knowing its class.
#pragma once

#include "qel/base.h"

namespace QEL {

class Variant;
struct DateTime;

class IBoxedUID : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xCE2D68EA, 0x63F6, 0x4587, 0xA680, 0x5F9EBA2EF0B4);

  virtual void set(const UID& value) = 0;  // 3
  virtual void get(UID& value) const = 0;  // 4

 protected:
  ~IBoxedUID() = default;
};

class IBoxedVariant : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xBC561730, 0x096D, 0x4FB9, 0xB6C1, 0xF152A98EEE7C);

  // Both copy the way Variant assignment does: a held string or object gains
  // a reference only when the source holds one.
  virtual void set(const Variant& value) = 0;  // 3
  virtual void get(Variant& value) const = 0;  // 4

 protected:
  ~IBoxedVariant() = default;
};

class IBoxedDateTime : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x1BB2EF84, 0xF2FC, 0x4C79, 0xB219, 0xC6E7E8A2552F);

  virtual void set(const DateTime& value) = 0;  // 3
  virtual void get(DateTime& value) const = 0;  // 4

 protected:
  ~IBoxedDateTime() = default;
};

}  // namespace QEL
