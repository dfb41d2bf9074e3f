// Static class records: name, parent, creation and script reflection of a framework class.
#pragma once

#include "foundation/object/scriptreflection.h"
#include "qel/base.h"

namespace QEL {

class Object;
class IScriptObject;

class MetaClass : public IUnknown {
 public:
  using CreateFunction = Object* (*)();

  static constexpr UID iid = makeUID(0x7988774A, 0x59C5, 0x47B0, 0xB839, 0x949C78383AE6);
  static constexpr UID kClassRecordUID = makeUID(0xAA0AD2D0, 0x65DA, 0x4D7E, 0xB063, 0x6D298FB3DA4B);

  // Flags answered by getClassFlags besides the stored ones.
  static constexpr int32_t kAbstract = 1;
  static constexpr int32_t kScriptable = 2;
  // Stored: objects of exactly this class may be made from a document that
  // comes from outside (a message body, a file). Only values whose load
  // touches nothing but the object itself carry it; see markDocumentValue.
  static constexpr int32_t kDocumentValue = 4;

  // constexpr so that records are constant-initialised and usable from any
  // static initialiser, whatever the order of the translation units.
  constexpr MetaClass(const MetaClass* parent, CreateFunction create, const char* className,
                      const char* persistentName = nullptr)
      : parentClass(parent), createFunction(create), name(className), persistent(persistentName) {}

  MetaClass(const MetaClass&) = delete;
  MetaClass& operator=(const MetaClass&) = delete;

  // Records are static: counting does nothing.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  virtual const MetaClass* getParentClass() const { return parentClass; }  // 3
  virtual int32_t getClassFlags() const;                                   // 4
  virtual const char* getPersistentName() const;                           // 5
  virtual const char* getNamespace() const { return nameSpace; }           // 6
  virtual const UID* getClassUID() const { return &classUID; }             // 7
  virtual const MethodRow* getMethodTable() const { return methods; }      // 8
  virtual const PropertyRow* getPropertyTable() const { return properties; }  // 9
  virtual ModuleRef getModule() const;                                      // 10
  // 11: a new instance's script interface (one reference), or null.
  virtual IScriptObject* createInstance() const;

  const char* getClassName() const { return name; }
  CreateFunction getCreateFunction() const { return createFunction; }
  const char* getSecondaryNamespace() const { return secondaryNamespace; }
  // A new object (count 1) or null.
  Object* createObject() const { return createFunction ? createFunction() : nullptr; }

  // True when other is this record or one of its ancestors.
  bool isKindOf(const MetaClass* other) const;

  // Filled by the static initialisers of the class's source.
  void setMethodTable(const MethodRow* table) { methods = table; }
  void setPropertyTable(const PropertyRow* table) { properties = table; }
  void setNamespace(const char* text) { nameSpace = text; }
  void setSecondaryNamespace(const char* text) { secondaryNamespace = text; }
  void setClassUID(const UID& uid) { classUID = uid; }
  void setClassFlags(int32_t flags) { storedFlags = flags; }
  // The allow list of classes a document may name: each value class puts
  // itself on it in its own source. Not inherited, so a subclass with
  // effects beyond itself is never let in by its parent.
  void markDocumentValue() { storedFlags |= kDocumentValue; }
  bool isDocumentValue() const { return (storedFlags & kDocumentValue) != 0; }

 private:
  const MetaClass* parentClass;
  CreateFunction createFunction;
  const char* name;
  const char* persistent;
  const MethodRow* methods = nullptr;
  const PropertyRow* properties = nullptr;
  const char* nameSpace = "QEL";
  const char* secondaryNamespace = nullptr;
  UID classUID{};
  int32_t storedFlags = 0;
};

}  // namespace QEL
