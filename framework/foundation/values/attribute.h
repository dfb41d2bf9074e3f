// Attribute: one named value of an attribute list or queue.
#pragma once

#include "foundation/text/mutablecstring.h"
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

// Each entry keeps its own copy of its name, short names inside the entry
// itself: documents load thousands of entries, and a table shared by every
// entry of a name cost a look-up, a lock and a shared count per entry, which
// made threads loading documents wait on each other.
// A string value always holds a reference; an object value holds one when
// the ownership flags it was stored with asked for it.
class Attribute : public Object, public IAttribute {
  QEL_DECLARE_CLASS(Attribute)
 public:
  // A null name is the empty name. An entry made so keeps a name of its own
  // in a buffer; lists make their entries with create.
  explicit Attribute(const MutableCString& name = MutableCString());
  // Copies the name and the value; an object the source holds a reference to
  // is cloned (or shared when it cannot be cloned), a borrowed one stays borrowed.
  Attribute(const Attribute& other);

  // A new entry (one reference) whose name, when short, lives in the entry's
  // own block right behind it; null without memory.
  static Attribute* create(const MutableCString& name);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IAttribute. The name borrows the entry's own storage: a copy of it
  // makes its own text.
  const MutableCString& getName() const override { return name; }
  const Variant& getValue() const override { return value; }

  // Stores the value under the ownership flags (AttributeFlags).
  void setValue(const Variant& newValue, int flags);
  // Releases a reference handed over with kAdopt that no entry took.
  static void releaseAdopted(const Variant& incoming, int flags);
  // Gives the value away: the caller receives what the entry held,
  // reference included, and the entry is left empty.
  void takeValue(Variant& out);
  // Stores source's value as setValue with no flags would and leaves
  // source empty: what source held, reference included, passes to the entry.
  void takeValueFrom(Variant& source);

  Object* clone() const override;
  // "id" is the name, "value" the value.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  // For arrays of entries being released: fetches the object or text the
  // entry holds (other objects are left alone).
  static void fetchValue(const Object* entry);

  // Counts renames of entries, so that indexes by name can tell that a name
  // they hold may be gone.
  static uint64_t renameCount();

 protected:
  ~Attribute() override;

 private:
  // Names up to this length (the terminator included) live in the entry's
  // block. The block is only as large as the name needs: a tree is mostly
  // entries, many of them list items without a name, and loading and
  // releasing a large document waits on memory.
  static constexpr size_t kInlineName = 32;

  Attribute(const MutableCString& name, size_t nameRoom);
  Attribute(const Attribute& other, size_t nameRoom);
  // The bytes behind the object that create made room for.
  char* nameRoom() { return reinterpret_cast<char*>(this) + sizeof(Attribute); }
  static size_t roomFor(const MutableCString& name);
  // A new entry made from source (a name or an entry to copy) in a block
  // with room for nameOfEntry behind it; null without memory.
  template <class Source>
  static Attribute* makeInBlock(const Source& source, const MutableCString& nameOfEntry);
  // name in storage when room holds its text, else a copy of given's text
  // in a buffer of its own (sharing given's buffer when it has one).
  static MutableCString storedName(const MutableCString& given, char* storage, size_t room);

  void rename(const char* text);

  MutableCString name;
  Variant value;
};

}  // namespace QEL
