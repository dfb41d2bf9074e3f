#include "xmlattributelist.h"

#include <cstring>
#include <new>

#include "encodings.h"
#include "stringobject.h"

namespace QEL::Text {
namespace {

IStringObject* makeString(const char* utf8) {
  return new StringObject(decodeText(kEncodingUtf8, utf8, static_cast<int>(std::strlen(utf8))));
}

}  // namespace

XmlAttributeList* XmlAttributeList::create(const char** pairs) {
  auto* list = new (std::nothrow) XmlAttributeList();
  if (list == nullptr) {
    return nullptr;
  }
  for (const char** at = pairs; at != nullptr && at[0] != nullptr && at[1] != nullptr; at += 2) {
    list->entries_.push_back({makeString(at[0]), makeString(at[1])});
  }
  return list;
}

XmlAttributeList::~XmlAttributeList() {
  for (Entry& entry : entries_) {
    entry.name->release();
    entry.value->release();
  }
}

int XmlAttributeList::count() const {
  return static_cast<int>(entries_.size());
}

const IStringObject* XmlAttributeList::nameAt(int index) const {
  return index >= 0 && index < count() ? entries_[size_t(index)].name : nullptr;
}

const IStringObject* XmlAttributeList::valueAt(int index) const {
  return index >= 0 && index < count() ? entries_[size_t(index)].value : nullptr;
}

const IStringObject* XmlAttributeList::valueOf(const IStringObject* name) const {
  const std::u16string_view wanted = StringObject::textOf(name);
  for (const Entry& entry : entries_) {
    if (StringObject::textOf(entry.name) == wanted) {
      return entry.value;
    }
  }
  return QELGetEmptyString();
}

}  // namespace QEL::Text
