/*
 * Pairs an optional object with a text and holds one reference to that object from construction to
 * destruction.
 */
#include "app/plugins/pluginmetainfo.h"

namespace QEL {

// Not registered: nothing makes one by name.
::QEL::MetaClass PlugInMetaInfo::metaClass(&Object::metaClass, []() -> Object* { return new PlugInMetaInfo; },
                                           "PlugInMetaInfo");

PlugInMetaInfo::PlugInMetaInfo(IUnknown* target, const String& note) : object(target), text(note) {
  if (object != nullptr) {
    object->retain();
  }
}

// The copy shares the object and takes its own reference, because both destructors release it.
PlugInMetaInfo::PlugInMetaInfo(const PlugInMetaInfo& other) : Object(other), object(other.object), text(other.text) {
  if (object != nullptr) {
    object->retain();
  }
}

PlugInMetaInfo::~PlugInMetaInfo() {
  if (object != nullptr) {
    object->release();
    object = nullptr;
  }
}

}  // namespace QEL
