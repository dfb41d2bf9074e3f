/*
 * Wraps a file type value as an object that can be compared, hashed, stored and scripted. Equality
 * and hash both rest on the extension alone, ignoring case, and have to change together. Scripts
 * reach the three texts through one name lookup shared by the getter and the setter, while storage
 * goes through a pair of helpers that leave empty texts out.
 */
#include "foundation/urls/urlboxedfiletype.h"

#include <string>

#include "foundation/object/storage.h"
#include "foundation/urls/urltext.h"
#include "foundation/text/variant.h"
#include "qel/hash.h"

namespace QEL {

QEL_DEFINE_CLASS(Boxed::FileType, Object, "FileType");

namespace {
// A plain value: documents from outside may hold one.
[[maybe_unused]] const bool boxedFileTypeIsDocumentValue = (Boxed::FileType::metaClass.markDocumentValue(), true);
}  // namespace

namespace {

// The names here must match those that member compares with. The script name is "mimetype", while
// load and save use the attribute "mimeType". The row with a null name ends the table.
const PropertyRow fileTypeProperties[] = {
    {"description", PropertyType::kString, nullptr, nullptr},
    {"extension", PropertyType::kString, nullptr, nullptr},
    {"mimetype", PropertyType::kString, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

[[maybe_unused]] const bool fileTypePropertiesSet =
    (Boxed::FileType::metaClass.setPropertyTable(fileTypeProperties), true);

void loadText(IAttributeList& attributes, const char* name, String& text) {
  Variant stored;
  attributes.getAttribute(stored, name);
  stored.toText(text);
}

bool saveText(IAttributeList& attributes, const char* name, const String& text) {
  if (text.isEmpty()) {
    // Leaving out an empty text counts as success, so save does not fail because of it.
    return true;
  }
  Variant stored;
  stored.setString(text);
  return attributes.setAttribute(name, stored, 0);
}

}  // namespace

namespace Boxed {

bool FileType::equals(const Object& other) const {
  if (other.canCast(metaClass)) {
    return UrlText::equal(UrlText::view(value.extension),
                          UrlText::view(static_cast<const FileType&>(other).value.extension), true);
  }
  return Object::equals(other);
}

bool FileType::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  loadText(*attributes, "description", value.description);
  loadText(*attributes, "extension", value.extension);
  loadText(*attributes, "mimeType", value.mimeType);
  // True means only that there was an attribute list; a single missing attribute is not reported.
  return true;
}

bool FileType::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  bool saved = saveText(*attributes, "description", value.description);
  // The call stands before && so that a failed description does not keep the extension from being
  // written.
  saved = saveText(*attributes, "extension", value.extension) && saved;
  return saveText(*attributes, "mimeType", value.mimeType) && saved;
}

bool FileType::toString(::QEL::String& text) const {
  text = value.description;
  return true;
}

int FileType::getHashCode(int size) const {
  if (size <= 0) {
    return 0;
  }
  // Equal objects must hash alike: equals ignores case, so the hash does too.
  const std::u16string folded = UrlText::lowerCase(UrlText::view(value.extension));
  // Clearing the top bit keeps the value non-negative, so the remainder lies between 0 and size -
  // 1.
  const auto bits = static_cast<int32_t>(QELHash(folded.data(), folded.size() * sizeof(char16_t), 0) & 0x7FFFFFFFu);
  return bits % size;
}

::QEL::String* FileType::member(const MutableCString& name) {
  if (name == "description") {
    return &value.description;
  }
  if (name == "extension") {
    return &value.extension;
  }
  if (name == "mimetype") {
    return &value.mimeType;
  }
  return nullptr;
}

bool FileType::getProperty(Variant& result, const MutableCString& name) const {
  // The cast only lets the const getter share member with setProperty; the text is just read.
  const ::QEL::String* text = const_cast<FileType*>(this)->member(name);
  if (text == nullptr) {
    return Object::getProperty(result, name);
  }
  result.setString(*text);
  return true;
}

bool FileType::setProperty(const MutableCString& name, const Variant& newValue) {
  ::QEL::String* text = member(name);
  if (text == nullptr) {
    return Object::setProperty(name, newValue);
  }
  newValue.toText(*text);
  return true;
}

}  // namespace Boxed

}  // namespace QEL
