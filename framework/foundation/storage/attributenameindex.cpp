#include "foundation/storage/attributenameindex.h"

#include "foundation/containers/objectarray.h"
#include "foundation/values/attribute.h"
#include "foundation/values/attributenames.h"

namespace QEL {

AttributeNameIndex::AttributeNameIndex(const ObjectArray& entries) : renames_(AttributeNames::renameCount()) {
  const int total = entries.count();
  positions_.reserve(size_t(total) * 2);
  for (int index = 0; index < total; ++index) {
    add(static_cast<Attribute*>(entries.at(index))->getName().str(), index);
  }
}

int AttributeNameIndex::find(std::string_view name) const {
  auto found = positions_.find(name);
  return found != positions_.end() ? found->second : -1;
}

void AttributeNameIndex::add(std::string_view name, int position) { positions_.try_emplace(std::string(name), position); }

bool AttributeNameIndex::isCurrent() const { return renames_ == AttributeNames::renameCount(); }

}  // namespace QEL
