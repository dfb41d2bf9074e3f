// AttributesBuilder: builds an attribute tree from the events of a JSON or
// UBJSON parse.
#pragma once

#include <vector>

#include "foundation/text/mutablecstring.h"
#include "qel/json.h"

namespace QEL {

class Attributes;
class AttributeQueue;
class Variant;

// A JSON object becomes an Attributes, an array an AttributeQueue; the
// top-level object fills the target itself and a top-level array is queued
// under the empty name of the target. Lives on the stack of one load; the
// counting interface never frees it. Names are the keys in UTF-8; a key
// holding U+0000 and a value outside any object or array stop the parse.
class AttributesBuilder final : public IParseHandler {
 public:
  // appendEntries: repeated keys of an object become separate entries
  // instead of the later value replacing the earlier one.
  AttributesBuilder(Attributes& target, bool appendEntries);

  AttributesBuilder(const AttributesBuilder&) = delete;
  AttributesBuilder& operator=(const AttributesBuilder&) = delete;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return ++references; }
  uint32_t release() override { return --references; }

  bool beginObject(const IStringObject* key) override;
  bool endObject() override;
  bool beginArray(const IStringObject* key) override;
  bool endArray() override;
  bool value(const char* key, const VariantRecord& record) override;
  bool value(const IStringObject* key, const VariantRecord& record) override;

  IParseHandler* asParseHandler() { return this; }

  // Some object of the document had a member named as the class of a typed
  // object (Archive::kTypeIdKey); without one there is nothing to resolve.
  bool sawTypeIdKey() const { return sawTypeId; }

 private:
  struct Frame {
    bool isObject;
    Attributes* object;     // when isObject
    AttributeQueue* queue;  // otherwise
  };

  // Stores into the top container; false when no memory was left (an
  // adopted object is released then).
  bool store(const MutableCString& key, const Variant& value, int flags);
  // The same under the parser's key in UTF-8; false for a key no entry can
  // be named, one holding U+0000 (an adopted object is released then).
  bool store(const IStringObject* key, const Variant& value, int flags);
  bool pop();

  Attributes& root;
  bool append;
  std::vector<Frame> stack;
  uint32_t references = 1;
  bool sawTypeId = false;
};

}  // namespace QEL
