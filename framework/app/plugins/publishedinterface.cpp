/*
 * Tells the application's copy of the framework from a plug-in's and finds published objects by
 * interface.
 */
#include "app/plugins/publishedinterface.h"

#include "qel/objecttable.h"
#include "qel/system.h"

namespace QEL {

namespace {

// Any address inside this binary.
const char moduleMarker = 0;

}  // namespace

// The marker's address lies in whichever binary this copy is linked into.
bool isMainModule() { return QELGetModuleIdentifier(&moduleMarker) == QELGetMainModuleRef(); }

IUnknown* publishedObject(const UID& interfaceId) {
  IObjectTable* table = QELGetObjectTable();
  return table != nullptr ? table->getObjectByClass(interfaceId) : nullptr;
}

}  // namespace QEL
