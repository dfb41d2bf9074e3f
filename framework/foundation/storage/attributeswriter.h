// AttributesWriter: walks an attribute tree and hands it to a document writer.
#pragma once

#include "foundation/text/mutablecstring.h"

namespace QEL {

class Archive;
class Attributes;
class IDocumentWriter;
class IStringObject;
class Variant;

// A nested Attributes becomes an object, an AttributeQueue an array. Any
// other object is written, when the archive keeps types, as the object
// holding what its save stores plus its class name under "__typeid", and
// otherwise as the empty value.
class AttributesWriter {
 public:
  // Deeper trees are refused: the readers refuse such documents, and a tree
  // that holds itself would otherwise never end.
  static constexpr int kMaxDepth = 512;

  AttributesWriter(Archive& archive, IDocumentWriter& writer);

  // The first writer call that answers false (or an object that refuses
  // its save) ends the walk with false; the stream keeps what was written.
  bool write(const MutableCString& key, Attributes& node);

 private:
  bool writeNode(IStringObject* key, Attributes& node, int depth);
  bool writeValue(IStringObject* key, const Variant& value, int depth);

  Archive& archive;
  IDocumentWriter& writer;
};

}  // namespace QEL
