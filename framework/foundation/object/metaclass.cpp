/*
 * Answers questions about a class from its static record, deriving flags, name and ancestry from
 * the stored fields on each call.
 */
#include "foundation/object/metaclass.h"

#include "foundation/base/modulehandle.h"
#include "foundation/object/object.h"

namespace QEL {

tresult MetaClass::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == MetaClass::iid || interfaceId == kClassRecordUID || interfaceId == kIUnknownUID) {
    *obj = this;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

int32_t MetaClass::getClassFlags() const {
  // Derived afresh because the tables may be set after construction: stored 4, no create function
  // and a property table give 4 | 1 | 2 = 7.
  int32_t flags = storedFlags;
  if (createFunction == nullptr) {
    flags |= kAbstract;
  }
  if (methods != nullptr || properties != nullptr) {
    flags |= kScriptable;
  }
  return flags;
}

const char* MetaClass::getPersistentName() const { return persistent != nullptr ? persistent : name; }

ModuleRef MetaClass::getModule() const { return mainModuleHandle; }

IScriptObject* MetaClass::createInstance() const {
  Object* object = createObject();
  return object != nullptr ? static_cast<IScriptObject*>(object) : nullptr;
}

// Compares record addresses, not names, up the parent chain; a null other gives false.
bool MetaClass::isKindOf(const MetaClass* other) const {
  for (const MetaClass* record = this; record != nullptr; record = record->parentClass) {
    if (record == other) {
      return true;
    }
  }
  return false;
}

}  // namespace QEL
