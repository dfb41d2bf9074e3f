/*
 * Wraps a text library dictionary made afresh for each instance, copies included, so no two share
 * entries. The base class does the comparing, saving and loading; the lambdas here only say how to
 * treat one value.
 */
#include "foundation/containers/stringdictionary.h"

#include "foundation/text/string.h"

namespace QEL {

QEL_DEFINE_CLASS(StringDictionary, Object, nullptr);

StringDictionary::StringDictionary() : LibraryDictionary(QELCreateStringDictionary()) {}

StringDictionary::StringDictionary(const StringDictionary& other)
    : LibraryDictionary(other, QELCreateStringDictionary()) {}

bool StringDictionary::equals(const Object& other) const {
  // Wrapping both values in String compares their text, not the identity of the objects.
  return equalsDictionary(other, metaClass, [](IStringObject* value, IStringObject* otherValue) {
    return String(value) == String(otherValue);
  });
}

bool StringDictionary::save(const Storage& storage) const {
  return saveEntries(storage, [](IStringObject* text) { return String(text); });
}

bool StringDictionary::load(const Storage& storage) {
  return loadEntries(storage, [this](const Association& entry) {
    set(entry.getKey().object(), entry.getValue().object());
  });
}

}  // namespace QEL
