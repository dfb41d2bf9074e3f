/*
 * Adds a title to a Url and lets it decide how the object is shown and sorted. toString picks the
 * title or the display string, compare works on that choice, and load and save keep the title
 * beside the Url's own keys.
 */
#include "foundation/urls/urlwithtitle.h"

#include "foundation/object/storage.h"
#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(UrlWithTitle, Url, nullptr);

namespace {
// A plain value: documents from outside may hold one.
[[maybe_unused]] const bool urlWithTitleIsDocumentValue = (UrlWithTitle::metaClass.markDocumentValue(), true);
}  // namespace

namespace {

// Ignore case (1) and the text library's flag 16.
constexpr int kTitleOrder = 17;

}  // namespace

// Two entries with the same title give 0 even when their Urls differ.
int UrlWithTitle::compare(const Object& other) const {
  String own;
  String others;
  toString(own);
  other.toString(others);
  return own.object()->compare(others.object(), kTitleOrder);
}

bool UrlWithTitle::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  Variant stored;
  attributes->getAttribute(stored, "title");
  stored.toText(title);
  return Url::load(storage);
}

bool UrlWithTitle::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  Variant stored;
  stored.setString(title);
  const bool titleSaved = attributes->setAttribute("title", stored, 0);
  // Url::save stands first so that it still runs when storing the title failed.
  return Url::save(storage) && titleSaved;
}

bool UrlWithTitle::toString(String& text) const {
  if (!title.isEmpty()) {
    text = title;
  } else {
    toDisplayString(text, 1);
  }
  return true;
}

}  // namespace QEL
