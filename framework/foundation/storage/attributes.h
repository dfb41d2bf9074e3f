// Attributes: the framework's property tree, an ordered list of named values.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/object/attributelist.h"
#include "foundation/containers/objectarray.h"
#include "foundation/text/string.h"

namespace QEL {

class Attribute;
class AttributeNameIndex;
class AttributeQueue;

// The typed accessors the application reads and writes values with. A class
// that embeds one answers its list through readList and writeList and gets
// every accessor on that list.
class AttributeAccessor {
 public:
  // The value as text (Variant::toText); empty when absent.
  String getString(const MutableCString& name) const;
  // False when absent or when an object value gives no text (its toString);
  // a string value comes out unchanged, other values as their text form.
  bool getString(const MutableCString& name, String& text) const;
  // getString as 'ASCI' text.
  MutableCString getCString(const MutableCString& name) const;
  // An integer, or a double truncated toward zero (limited to the 64-bit
  // range, NaN reads 0); anything else or absent: 0.
  int64_t getInt(const MutableCString& name) const;
  // The object value's script interface, no reference added; null when absent
  // or not an object.
  IScriptObject* getObject(const MutableCString& name) const;

  bool setFlag(const MutableCString& name);
  // The 'ASCI' text (null: empty) as a String.
  bool setString(const MutableCString& name, const char* text);
  bool setStringValue(const MutableCString& name, const String& text);
  // The list takes over the caller's reference.
  bool setObjectAttribute(const MutableCString& name, Object* object);
  bool setObject(const MutableCString& name, IUnknown* object, int flags);

  // Stores what the object saves, as a nested Attributes.
  bool saveObject(const MutableCString& name, const Object& object);
  // Loads target from a stored Attributes, or from what a stored object of
  // target's class saves.
  bool loadObject(const MutableCString& name, Object& target) const;

  bool queueObject(const MutableCString& name, Object* object, int flags);
  // Queues every item of the container, in order, each holding a reference;
  // the queue is made even when the container is empty.
  bool queueObjects(const MutableCString& name, const Container& container);
  // The oldest queued object of the class (the caller owns its reference);
  // values before it that are no such object are dropped. Null when none is left.
  Object* unqueueObject(const MutableCString& name, const MetaClass& record);
  // Walks the queue under the name without changing it: its entries for the
  // Attribute class, else the queued objects of the class (null for the
  // others). Null when the name holds no queue; one reference for the caller.
  Iterator* newQueueIterator(const MutableCString& name, const MetaClass& record) const;

 protected:
  AttributeAccessor() = default;
  AttributeAccessor(const AttributeAccessor&) = default;
  AttributeAccessor& operator=(const AttributeAccessor&) = default;
  ~AttributeAccessor() = default;

  virtual const IAttributeList& readList() const = 0;
  virtual IAttributeList& writeList() = 0;

  // The queue under the name, or null; the list keeps it alive.
  AttributeQueue* findQueue(const MutableCString& name) const;
};

// Names compare byte by byte; setAttribute keeps them unique, appendAttribute
// may repeat one, and lookups find the first entry of a name. Owns its
// entries, which hold their values under the ownership flags, so releasing
// the root frees a whole tree. May live on the stack or inside an object.
class Attributes : public Object, public IAttributeList, public AttributeAccessor {
  QEL_DECLARE_CLASS(Attributes)
 public:
  static constexpr UID kClassUID = makeUID(0x138ED4E7, 0x1786, 0x4A9D, 0xA0EF, 0xD76FBA49B4DA);

  Attributes();
  // A deep copy: owned object values are cloned.
  Attributes(const Attributes& other);
  ~Attributes() override;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IAttributeList. The storing operations answer false only when no memory
  // was left for the entry; with kAdopt the list takes over the reference
  // whatever the result.
  tresult createInstance(const UID& classId, const UID& interfaceId, void** obj) override;
  bool isEmpty() const override { return entries.isEmpty(); }
  int countAttributes() const override { return entries.count(); }
  bool getAttributeName(MutableCString& name, int index) const override;
  bool getAttributeValue(Variant& value, int index) const override;
  bool setAttribute(const MutableCString& name, const Variant& value, int flags) override;
  bool appendAttribute(const MutableCString& name, const Variant& value, int flags) override;
  // Appends as appendAttribute(name, value, 0) would and leaves value empty,
  // its reference passing to the entry; false when the entry could not be
  // made or added, and value then holds what it held (a text owned).
  bool appendTaking(const MutableCString& name, Variant& value);
  bool getAttribute(Variant& value, const MutableCString& name) const override;
  bool queueAttribute(const MutableCString& name, const Variant& value, int flags) override;
  // An object the queue held a reference to comes out with that reference,
  // held by value.
  bool unqueueAttribute(const MutableCString& name, Variant& value) override;
  bool contains(const MutableCString& name) const override;
  bool removeAttribute(const MutableCString& name) override;
  void removeAll() override;
  // Copying a list into itself changes nothing.
  void copyFrom(IAttributeList& other) override;
  void addFrom(IAttributeList& other, IAttributeFilter* filter) override;

  Object* clone() const override;
  // Equal names and values in the same order; objects compare by identity.
  bool equals(const Object& other) const override;
  // A deep copy of the storage's list, replacing every entry.
  bool load(const Storage& storage) override;
  // Replaces the storage list's entries by a deep copy of this one's.
  bool save(const Storage& storage) const override;
  // Every byte that is no ASCII letter or digit becomes '_'.
  virtual void makeValidName(MutableCString& name) const;

  // Script access: properties are the attributes.
  bool getProperty(Variant& value, const MutableCString& name) const override;
  bool setProperty(const MutableCString& name, const Variant& value) override;
  bool invokeMethod(Variant& result, IMessage& call) override;

  IAttributeList* asAttributeList() { return this; }
  // Room for count entries in all, for a reader that knows how many come;
  // entries still go in one by one. False when no memory was left (nothing
  // is lost: the list then grows as it fills).
  bool reserve(int count);
  // The name of the entry at index ("" out of range), without the copy
  // getAttributeName makes: for walks over a whole list (writers, compares).
  // Valid while the entry stays in the list unchanged.
  const char* nameAt(int index) const;

 protected:
  const IAttributeList& readList() const override { return *this; }
  IAttributeList& writeList() override { return *this; }

  // Null out of range.
  Attribute* entryAt(int index) const;

 private:
  Attribute* find(const MutableCString& name) const;
  // A new entry at the end holding the value; null without memory (an
  // adopted reference is released then).
  Attribute* appendEntry(const MutableCString& name, const Variant& value, int flags);
  // A new entry under name (one reference), or null without memory.
  Attribute* newEntry(const MutableCString& name);
  // Adds entry at the end and to the index; false when the list could not
  // grow (entry is then still the caller's).
  bool placeEntry(Attribute* entry);
  // Makes the name index anew after entries moved or went away.
  void reindex();

  ObjectArray entries;
  // Null for short lists; see AttributeNameIndex.
  std::unique_ptr<AttributeNameIndex> nameIndex;
};

}  // namespace QEL
