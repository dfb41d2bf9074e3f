/*
 * Wraps the dictionary that QELCreateCStringDictionary makes as a framework object. The base class
 * forwards the dictionary calls and walks the entries; the code here supplies just the steps that
 * depend on 8-bit text, namely comparing two values and converting texts to Strings for saving and
 * back for loading.
 */
#include "foundation/containers/cstringdictionary.h"

#include <cstring>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"

namespace QEL {

QEL_DEFINE_CLASS(CStringDictionary, Object, nullptr);

CStringDictionary::CStringDictionary() : LibraryDictionary(QELCreateCStringDictionary()) {}

CStringDictionary::CStringDictionary(const CStringDictionary& other)
    : LibraryDictionary(other, QELCreateCStringDictionary()) {}

bool CStringDictionary::equals(const Object& other) const {
  return equalsDictionary(other, metaClass, [](const char* value, const char* otherValue) {
    // A null value on this side compares as empty text; otherValue needs no such guard, because
    // equalsDictionary has already turned null away.
    return std::strcmp(value != nullptr ? value : "", otherValue) == 0;
  });
}

bool CStringDictionary::save(const Storage& storage) const {
  return saveEntries(storage, [](const char* text) { return String(text, kEncodingAscii); });
}

bool CStringDictionary::load(const Storage& storage) {
  return loadEntries(storage, [this](const Association& entry) {
    set(MutableCString::fromString(entry.getKey()).str(), MutableCString::fromString(entry.getValue()).str());
  });
}

}  // namespace QEL
