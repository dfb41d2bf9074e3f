#include "xmlattributelist.h"

#include <cstring>
#include <new>
#include <string_view>

#include "encodings.h"
#include "stringobject.h"

namespace QEL::Text {

XmlAttributeList* XmlAttributeList::create() {
  return new (std::nothrow) XmlAttributeList();
}

XmlAttributeList::~XmlAttributeList() {
  clear();
}

void XmlAttributeList::point(const char** pairs) {
  clear();
  retained_ = false;
  pairs_ = pairs;
  int total = 0;
  for (const char** at = pairs; at != nullptr && at[0] != nullptr && at[1] != nullptr; at += 2) {
    ++total;
  }
  count_ = total;
}

void XmlAttributeList::keepTexts() {
  if (pairs_ == nullptr || pairs_ == keptPairs_.data()) {
    return;
  }
  kept_.assign(pairs_, pairs_ + 2 * count_);
  keptPairs_.clear();
  for (const std::string& text : kept_) {
    keptPairs_.push_back(text.c_str());
  }
  keptPairs_.push_back(nullptr);
  pairs_ = keptPairs_.data();
}

void XmlAttributeList::clear() {
  for (IStringObject* object : objects_) {
    if (object != nullptr) {
      object->release();
    }
  }
  objects_.clear();
  pairs_ = nullptr;
  count_ = 0;
}

int XmlAttributeList::count() const {
  return count_;
}

const IStringObject* XmlAttributeList::objectAt(int slot) const {
  if (objects_.empty()) {
    objects_.assign(size_t(2 * count_), nullptr);
  }
  IStringObject*& object = objects_[size_t(slot)];
  if (object == nullptr) {
    const char* text = pairs_[slot];
    object = new StringObject(decodeText(kEncodingUtf8, text, static_cast<int>(std::strlen(text))));
  }
  return object;
}

const IStringObject* XmlAttributeList::nameAt(int index) const {
  return index >= 0 && index < count_ ? objectAt(2 * index) : nullptr;
}

const IStringObject* XmlAttributeList::valueAt(int index) const {
  return index >= 0 && index < count_ ? objectAt(2 * index + 1) : nullptr;
}

const char* XmlAttributeList::nameTextAt(int index) const {
  return index >= 0 && index < count_ ? pairs_[2 * index] : nullptr;
}

const char* XmlAttributeList::valueTextAt(int index) const {
  return index >= 0 && index < count_ ? pairs_[2 * index + 1] : nullptr;
}

const IStringObject* XmlAttributeList::valueOf(const IStringObject* name) const {
  const std::u16string_view wanted = StringObject::textOf(name);
  for (int index = 0; index < count_; ++index) {
    if (StringObject::textOf(nameAt(index)) == wanted) {
      return valueAt(index);
    }
  }
  return QELGetEmptyString();
}

}  // namespace QEL::Text
