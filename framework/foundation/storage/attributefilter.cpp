/*
 * Answers whether a name passes by comparing it, case included, with each name of a borrowed list;
 * the exclude flag turns the meaning of a match round.
 */
#include "foundation/storage/attributefilter.h"

#include <cstring>

namespace QEL {

QEL_DEFINE_CLASS(AttributeFilter, Object, nullptr);

AttributeFilter::AttributeFilter(const AttributeFilter& other)
    : Object(other), IAttributeFilter(), names(other.names), nameCount(other.nameCount), exclude(other.exclude) {}

tresult AttributeFilter::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IAttributeFilter::iid) {
    *obj = static_cast<IAttributeFilter*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void AttributeFilter::setNames(const char* const* list, int32_t count, bool excludeNames) {
  names = list;
  // A null list or a count below one counts as no names, which keeps accepts from reading through
  // a null list.
  nameCount = list != nullptr && count > 0 ? count : 0;
  exclude = excludeNames ? 1 : 0;
}

bool AttributeFilter::accepts(const MutableCString& name) {
  for (int32_t i = 0; i < nameCount; ++i) {
    // A null item stands for the empty name, as strcmp must not be given null.
    const char* listed = names[i] != nullptr ? names[i] : "";
    if (std::strcmp(listed, name.str()) == 0) {
      return exclude == 0;
    }
  }
  return exclude != 0;
}

Object* AttributeFilter::clone() const { return new AttributeFilter(*this); }

}  // namespace QEL
