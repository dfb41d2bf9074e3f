// Attribute: one named value of an attribute list or queue.
#pragma once

#include "foundation/text/mutablecstring.h"
#include "foundation/values/attributenames.h"
#include "foundation/object/object.h"
#include "foundation/text/variant.h"

namespace QEL {

class IAttribute : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE525580F, 0x477C, 0x44A6, 0x9653, 0x3037ECDA3B70);

  virtual const MutableCString& getName() const = 0;  // 3
  virtual const Variant& getValue() const = 0;        // 4

 protected:
  ~IAttribute() = default;
};

// The name is shared with every other entry of the same name (AttributeNames).
// A string value always holds a reference; an object value holds one when
// the ownership flags it was stored with asked for it.
class Attribute : public Object, public IAttribute {
  QEL_DECLARE_CLASS(Attribute)
 public:
  // A null name is the empty name.
  explicit Attribute(const MutableCString& name = MutableCString());
  // Copies the name and the value; an object the source holds a reference to
  // is cloned (or shared when it cannot be cloned), a borrowed one stays borrowed.
  Attribute(const Attribute& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IAttribute
  const MutableCString& getName() const override { return name; }
  const Variant& getValue() const override { return value; }

  // Stores the value under the ownership flags (AttributeFlags).
  void setValue(const Variant& newValue, int flags);
  // Releases a reference handed over with kAdopt that no entry took.
  static void releaseAdopted(const Variant& incoming, int flags);
  // Gives the value away: the caller receives what the entry held,
  // reference included, and the entry is left empty.
  void takeValue(Variant& out);

  Object* clone() const override;
  // "id" is the name, "value" the value.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

 protected:
  ~Attribute() override;

 private:
  void rename(const char* text);

  // Gives the name's use back to AttributeNames. Declared first: acquiring
  // the name sets it.
  AttributeNames::Token nameToken = nullptr;
  MutableCString name;
  Variant value;
};

}  // namespace QEL
