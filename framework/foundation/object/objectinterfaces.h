// The framework-side interfaces of every Object: casting and scripting.
#pragma once

#include "foundation/object/scriptreflection.h"
#include "qel/observer.h"

namespace QEL {

class Object;
class MetaClass;
class Variant;
class MutableCString;

// Reaches the framework object behind an interface pointer. The query for
// this interface adds no reference.
class IObjectCast : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x96314A11, 0x726A, 0x4D00, 0x82A9, 0xE710C7DFF928);

  // 3: the implementing object when key is the Object class key, else null.
  virtual Object* castToObject(const void* key) = 0;

 protected:
  ~IObjectCast() = default;
};

// Receives the property rows of a class and its ancestors.
class IPropertyCollector {
 public:
  virtual void addPropertyRow(const PropertyRow& row) = 0;

 protected:
  ~IPropertyCollector() = default;
};

class IScriptObject : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2E726012, 0x522C, 0x4108, 0x9862, 0x0CD571795249);

  virtual const MetaClass& getTypeInfo() const = 0;                                 // 3
  virtual bool getProperty(Variant& value, const MutableCString& name) const = 0;   // 4
  virtual bool setProperty(const MutableCString& name, const Variant& value) = 0;   // 5
  virtual bool getPropertyNames(IPropertyCollector& collector) const = 0;           // 6
  virtual bool invokeMethod(Variant& result, IMessage& call) = 0;                   // 7

 protected:
  ~IScriptObject() = default;
};

}  // namespace QEL
