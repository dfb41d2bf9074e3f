/*
 * Both directions pass through a temporary attribute tree: on saving the object fills it before
 * saveAttributes writes it, on loading loadAttributes fills it before the object sees it, and a
 * failed first step keeps the second from running.
 */
#include "foundation/storage/archive.h"

#include "foundation/storage/attributes.h"
#include "foundation/object/storage.h"

namespace QEL {

Archive::Archive(IByteStream* byteStream, int32_t archiveFlags) : stream(byteStream), flags(archiveFlags) {}

bool Archive::saveObject(const char* rootName, const Object& object) {
  auto* tree = new Attributes;
  if (tree == nullptr) {
    return false;
  }
  const bool saved = object.save(Storage(*tree, this)) && saveAttributes(rootName, *tree);
  tree->release();
  return saved;
}

bool Archive::loadObject(const char* rootName, Object& object) {
  auto* tree = new Attributes;
  if (tree == nullptr) {
    return false;
  }
  const bool loaded = loadAttributes(rootName, *tree) && object.load(Storage(*tree, this));
  tree->release();
  return loaded;
}

}  // namespace QEL
