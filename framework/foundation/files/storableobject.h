// StorableObject and JsonStorableObject: objects that store themselves as a
// whole document (XML or JSON).
#pragma once

#include "foundation/object/object.h"
#include "qel/bytestream.h"

namespace QEL {

class IUrl;
struct FileType;

class IStorable : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xB131B242, 0xBFF4, 0x446F, 0x96E4, 0xEC19DFAD11E6);

  virtual bool getFormat(FileType& format) const = 0;  // 3
  virtual bool save(IByteStream& stream) const = 0;    // 4
  virtual bool load(IByteStream& stream) = 0;          // 5

 protected:
  ~IStorable() = default;
};

// Stores what its save (Storage form) writes as an XML document whose root
// element is the class's persistent name (else its class name). The stream
// and Storage forms of save and load are overloads: a subclass that
// overrides one form brings the other back with a using-declaration.
// Script methods "saveToFile" and "loadFromFile" take a Url.
class StorableObject : public Object, public IStorable {
  QEL_DECLARE_CLASS(StorableObject)
 public:
  StorableObject() = default;
  StorableObject(const StorableObject& other) : Object(other), IStorable() {}

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  using Object::load;
  using Object::save;

  // IStorable
  bool getFormat(FileType& format) const override;
  bool save(IByteStream& stream) const override;
  bool load(IByteStream& stream) override;

  // False when the file cannot be opened or the save (load) fails. A save
  // goes through a temporary file that takes the file's place only when
  // complete: a failed save leaves the old file as it was.
  bool saveToFile(const IUrl& url) const;
  bool loadFromFile(const IUrl& url);

  Object* clone() const override;
  bool invokeMethod(Variant& result, IMessage& call) override;

  IStorable* asStorable() { return this; }

 protected:
  ~StorableObject() override = default;

  // The document's root element name.
  const char* getRootName() const { return getTypeInfo().getPersistentName(); }
};

// Stores itself as a JSON document (untyped; the root name is not written).
class JsonStorableObject : public StorableObject {
  QEL_DECLARE_CLASS(JsonStorableObject)
 public:
  using StorableObject::load;
  using StorableObject::save;

  bool getFormat(FileType& format) const override;
  bool save(IByteStream& stream) const override;
  bool load(IByteStream& stream) override;

 protected:
  ~JsonStorableObject() override = default;
};

}  // namespace QEL
