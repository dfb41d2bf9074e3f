/*
 * Gives scripts and interface users one way to drive any iterator. Script calls arrive by name in
 * invokeMethod and are passed to the virtual methods of the concrete iterator, while nextObject
 * serves callers that hold just the interface.
 */
#include "foundation/containers/iterator.h"

#include <cstring>

#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_ABSTRACT_CLASS(Iterator, Object, nullptr);

namespace {
// These names must match the ones invokeMethod compares; the null row ends the table.
const MethodRow iteratorMethods[] = {{"done", nullptr, nullptr},     {"first", nullptr, nullptr},
                                     {"last", nullptr, nullptr},     {"next", nullptr, nullptr},
                                     {"previous", nullptr, nullptr}, {nullptr, nullptr, nullptr}};
// Initializing this constant registers the table at startup. It has to stand after the metaClass
// definition, since statics in one source file are initialized in order.
[[maybe_unused]] const bool iteratorMethodsSet = (Iterator::metaClass.setMethodTable(iteratorMethods), true);

void setBorrowedObject(Variant& result, Object* object) {
  // Past either end the script receives a null object instead of an untouched result.
  result.setObject(object != nullptr ? object->asUnknown() : nullptr, false);
}
}  // namespace

tresult Iterator::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IIterator::iid) {
    *obj = static_cast<IIterator*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

IScriptObject* Iterator::nextObject() {
  Object* object = next();
  return object != nullptr ? static_cast<IScriptObject*>(object) : nullptr;
}

bool Iterator::invokeMethod(Variant& result, IMessage& call) {
  const char* id = call.getID();
  if (std::strcmp(id, "done") == 0) {
    result.setInt(done() ? 1 : 0);
  } else if (std::strcmp(id, "first") == 0) {
    first();
  } else if (std::strcmp(id, "last") == 0) {
    last();
  } else if (std::strcmp(id, "next") == 0) {
    setBorrowedObject(result, next());
  } else if (std::strcmp(id, "previous") == 0) {
    setBorrowedObject(result, previous());
  } else {
    return Object::invokeMethod(result, call);
  }
  return true;
}

}  // namespace QEL
