// The record handed to an object's load and save: the list being read or written.
#pragma once

#include "foundation/object/attributelist.h"
#include "foundation/object/object.h"

namespace QEL {

class Archive;

// Lives on the stack of the code that calls load or save; holds nothing.
class Storage : public Object {
  QEL_DECLARE_CLASS(Storage)
 public:
  Storage() = default;
  explicit Storage(IAttributeList& list, Archive* archive = nullptr) : attributes(&list), archiveRef(archive) {}

  IAttributeList* getAttributes() const { return attributes; }
  Archive* getArchive() const { return archiveRef; }

 private:
  IAttributeList* attributes = nullptr;
  Archive* archiveRef = nullptr;
};

}  // namespace QEL
