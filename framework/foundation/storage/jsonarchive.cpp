/*
 * Saves and loads attribute trees as JSON or UBJSON text and bytes. Saving runs an
 * AttributesWriter over the tree into a writer from createWriter; loading has parse feed an
 * AttributesBuilder that fills the target, then turns lists naming a class into objects if the
 * flags ask for it. UBJsonArchive supplies its own createWriter and parse.
 */
#include "foundation/storage/jsonarchive.h"

#include "foundation/storage/attributes.h"
#include "foundation/storage/attributesbuilder.h"
#include "foundation/storage/attributeswriter.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/storage/typedobjects.h"
#include "qel/json.h"

namespace QEL {

bool JsonArchive::saveAttributes(const char* /*rootName*/, Attributes& tree) {
  IDocumentWriter* writer = createWriter();
  if (writer == nullptr) {
    return false;
  }
  const bool written = AttributesWriter(*this, *writer).write(MutableCString(), tree);
  writer->release();
  return written;
}

bool JsonArchive::loadAttributes(const char* /*rootName*/, Attributes& target) {
  if (stream == nullptr) {
    return false;
  }
  // Only lists that name a class become typed objects: when the target was
  // empty and the document named none, the walk over the tree would find none.
  const bool wasEmpty = target.isEmpty();
  // With kAppendEntries, {"a":1,"a":2} gives two entries named a; without it, one entry holding 2.
  AttributesBuilder builder(target, (flags & kAppendEntries) != 0);
  const tresult parsed = parse(builder);
  // This runs after a failed parse too: entries stored before the failure stay in the target
  // although the result is false.
  if ((flags & kTypedObjects) != 0 && (!wasEmpty || builder.sawTypeIdKey())) {
    resolveTypedObjects(target, *this);
  }
  return parsed == kResultOk;
}

IDocumentWriter* JsonArchive::createWriter() {
  return QELJsonStringify(stream, (flags & kIndented) != 0 ? 1 : 0);
}

tresult JsonArchive::parse(IParseHandler& handler) {
  const void* bytes = nullptr;
  int size = 0;
  // When takeRest hands over the remaining bytes, they are parsed in place; otherwise the parser
  // reads from the stream itself.
  if (MemoryStreamObject::takeRest(stream, bytes, size)) {
    return QELJsonParseBytes(bytes, size, &handler);
  }
  return QELJsonParse(stream, &handler);
}

IDocumentWriter* UBJsonArchive::createWriter() {
  return QELUBJsonWrite(stream, (flags & kUBJsonOption) != 0 ? 2 : 0);
}

tresult UBJsonArchive::parse(IParseHandler& handler) {
  const void* bytes = nullptr;
  int size = 0;
  if (MemoryStreamObject::takeRest(stream, bytes, size)) {
    return QELUBJsonParseBytes(bytes, size, &handler);
  }
  return QELUBJsonParse(stream, &handler);
}

}  // namespace QEL
