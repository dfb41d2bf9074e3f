// The root class of the framework: reference counting, class records,
// observation through the signal handler and the script interface.
#pragma once

#include "foundation/object/metaclass.h"
#include "foundation/object/objectinterfaces.h"
#include "foundation/object/refcounted.h"

namespace QEL {

class Storage;
class String;

// Stands for the framework's Object class in IObjectCast::castToObject.
extern const void* const kObjectClassKey;

class Object : public RefCounted,
               public IObjectCast,
               public ISubject,
               public IObserver,
               public IScriptObject {
 public:
  static MetaClass metaClass;
  static Object* createInstance();

  Object() = default;
  Object(const Object& other) : RefCounted(other), IObjectCast(), ISubject(), IObserver(), IScriptObject() {}

  // IUnknown, shared by every interface of the object.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  // The common operations.
  const MetaClass& getTypeInfo() const override;   // 4 (also the script interface's)
  virtual bool isClass(const MetaClass& record) const;
  virtual bool canCast(const MetaClass& record) const;
  virtual Object* clone() const;
  virtual void signalChanged();
  virtual bool equals(const Object& other) const;
  virtual int compare(const Object& other) const;
  virtual bool load(const Storage& storage);
  virtual bool unnamedOperation() const { return false; }  // kept for its place in the table
  virtual bool save(const Storage& storage) const;
  virtual bool toString(String& text) const;
  virtual int getHashCode(int size) const;

  // IObjectCast
  Object* castToObject(const void* key) override;

  // ISubject: the observer lists live in the signal handler.
  void addObserver(IObserver* observer) override;
  void removeObserver(IObserver* observer) override;
  void signal(IMessage* message) override;
  void deferSignal(IMessage* message) override;

  // IObserver
  void notify(ISubject* subject, IMessage* message) override;

  // IScriptObject
  bool getProperty(Variant& value, const MutableCString& name) const override;
  bool setProperty(const MutableCString& name, const Variant& value) override;
  bool getPropertyNames(IPropertyCollector& collector) const override;
  bool invokeMethod(Variant& result, IMessage& call) override;

  ISubject* asSubject() { return this; }
  IObserver* asObserver() { return this; }
  IUnknown* asUnknown() { return static_cast<ISubject*>(this); }

 protected:
  ~Object() override = default;
  // For classes that observe or are observed: the signal handler forgets
  // this object as subject and as observer, dropping its queued posts.
  void forgetSignals();
};

// The framework object behind an interface pointer when it is of class T (no reference added).
template <class T>
T* castObject(IUnknown* unknown) {
  if (unknown == nullptr) {
    return nullptr;
  }
  void* cast = nullptr;
  if (unknown->queryInterface(IObjectCast::iid, &cast) != kResultOk || cast == nullptr) {
    return nullptr;
  }
  Object* object = static_cast<IObjectCast*>(cast)->castToObject(kObjectClassKey);
  if (object == nullptr || !object->canCast(T::metaClass)) {
    return nullptr;
  }
  return static_cast<T*>(object);
}

// Whether two interface pointers lead to the same object.
bool isSameObject(IUnknown* a, IUnknown* b);

}  // namespace QEL

// Declares the class record of a framework class and the operations that answer it.
#define QEL_DECLARE_CLASS(ClassName)                                          \
 public:                                                                      \
  static ::QEL::MetaClass metaClass;                                          \
  const ::QEL::MetaClass& getTypeInfo() const override { return metaClass; } \
  bool isClass(const ::QEL::MetaClass& record) const override { return &record == &metaClass; }

// Defines the record of an instantiable class and registers it before the entry point.
#define QEL_DEFINE_CLASS(ClassName, ParentName, PersistentName)                           \
  ::QEL::MetaClass ClassName::metaClass(&ParentName::metaClass,                           \
                                        []() -> ::QEL::Object* { return new ClassName; }, \
                                        #ClassName, PersistentName);                      \
  QEL_REGISTER_CLASS(ClassName)

// The same for a class that cannot be created by name.
#define QEL_DEFINE_ABSTRACT_CLASS(ClassName, ParentName, PersistentName)                        \
  ::QEL::MetaClass ClassName::metaClass(&ParentName::metaClass, nullptr, #ClassName,            \
                                        PersistentName);                                        \
  QEL_REGISTER_CLASS(ClassName)

#define QEL_CONCAT_INNER(a, b) a##b
#define QEL_CONCAT(a, b) QEL_CONCAT_INNER(a, b)
#define QEL_REGISTER_CLASS(ClassName)                                       \
  [[maybe_unused]] static const bool QEL_CONCAT(qelClassRegistered_, __LINE__) = \
      ::QEL::registerClassRecord(ClassName::metaClass)

namespace QEL {
// Appends the record to the process-wide class registry; answers true.
bool registerClassRecord(MetaClass& record);
}  // namespace QEL
