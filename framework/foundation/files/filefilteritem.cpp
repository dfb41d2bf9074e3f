/*
 * Reads one filter rule from its stored attributes into four texts, and registers the rule
 * classes, the folder and file kinds under the names that documents use.
 */
#include "foundation/files/filefilteritem.h"

#include "foundation/object/attributelist.h"
#include "foundation/object/storage.h"
#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(FileFilter::Item, Object, nullptr);
QEL_DEFINE_CLASS(FileFilter::FolderItem, FileFilter::Item, "FileFilter.Folder");
QEL_DEFINE_CLASS(FileFilter::FileItem, FileFilter::Item, "FileFilter.File");

namespace {

String textAttribute(const IAttributeList& list, const char* name) {
  Variant value;
  String text;
  // A failed lookup leaves the text empty, so a missing attribute does not make the load fail.
  if (list.getAttribute(value, name)) {
    value.toText(text);
  }
  return text;
}

}  // namespace

bool FileFilter::Item::load(const Storage& storage) {
  const IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  // All four are assigned on every load, so nothing of an earlier rule remains.
  name = textAttribute(*list, "name");
  key = textAttribute(*list, "key");
  include = textAttribute(*list, "include");
  exclude = textAttribute(*list, "exclude");
  return true;
}

}  // namespace QEL
