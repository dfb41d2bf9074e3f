#include "foundation/storage/attributesbuilder.h"

#include <climits>
#include <string>

#include "foundation/storage/archive.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/values/attribute.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"

namespace QEL {

namespace {

// The parser keeps its own reference to a text value until the call returns;
// the list takes one of its own when it stores the value.
Variant borrowedValue(const VariantRecord& record) {
  Variant value;
  value.type = static_cast<uint16_t>(record.type & ~VariantRecord::kShared);
  value.intValue = record.intValue;
  return value;
}

Variant objectValue(Object* object) {
  Variant value;
  value.setObject(object->asUnknown(), false);
  return value;
}

}  // namespace

AttributesBuilder::AttributesBuilder(Attributes& target, bool appendEntries) : root(target), append(appendEntries) {}

tresult AttributesBuilder::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kResultFailed;
  }
  if (interfaceId == IParseHandler::iid || interfaceId == kIUnknownUID) {
    *obj = static_cast<IParseHandler*>(this);
    retain();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

bool AttributesBuilder::store(const IStringObject* key, const Variant& value, int flags) {
  // Array elements and the top level come with the empty key: no name to make.
  if (key == nullptr || key->isEmpty()) {
    return store(MutableCString(), value, flags);
  }
  // A name is a C string: one holding U+0000 would be cut there and could
  // land on another entry's name. The document is refused instead.
  const char16_t* characters = key->characters();
  const int count = key->length();
  for (int index = 0; index < count; ++index) {
    if (characters[index] == 0) {
      Attribute::releaseAdopted(value, flags);
      return false;
    }
  }
  // The entry copies the name, so a buffer on the stack carries most keys.
  // A UTF-16 unit takes at most 4 bytes of UTF-8 (a pair takes 4 in all).
  constexpr int kStackKey = 64;
  if (count <= (INT_MAX - 1) / 4) {
    const int room = count * 4 + 1;
    char onStack[kStackKey * 4 + 1];
    std::string onHeap;
    char* buffer = onStack;
    if (count > kStackKey) {
      onHeap.resize(size_t(room));
      buffer = onHeap.data();
    }
    key->writeBytes(kEncodingUtf8, buffer, room, 0);
    // Borrowed for the call only: the entry keeps a name of its own.
    return store(MutableCString(static_cast<const char*>(buffer)), value, flags);
  }
  const String text(const_cast<IStringObject*>(key));
  return store(MutableCString::fromString(text, kEncodingUtf8), value, flags);
}

bool AttributesBuilder::store(const MutableCString& key, const Variant& value, int flags) {
  const Frame& top = stack.back();
  if (!top.isObject) {
    return top.queue->queue(value, flags);
  }
  if (!sawTypeId && key.str()[0] == '_' && key == Archive::kTypeIdKey) {
    sawTypeId = true;
  }
  return append ? top.object->appendAttribute(key, value, flags) : top.object->setAttribute(key, value, flags);
}

bool AttributesBuilder::pop() {
  // An end without its begin means the parser and we disagree: stop.
  if (stack.empty()) {
    return false;
  }
  stack.pop_back();
  return true;
}

bool AttributesBuilder::beginObject(const IStringObject* key) {
  if (stack.empty()) {
    stack.push_back(Frame{true, &root, nullptr});
    return true;
  }
  auto* object = new Attributes;
  if (object == nullptr) {
    return false;
  }
  // The container holds the only reference from here on; the frame borrows
  // it, and nothing removes an ancestor's entry while its children are read.
  if (!store(key, objectValue(object), AttributeFlags::kAdopt)) {
    return false;
  }
  stack.push_back(Frame{true, object, nullptr});
  return true;
}

bool AttributesBuilder::endObject() { return pop(); }

bool AttributesBuilder::beginArray(const IStringObject* key) {
  auto* queue = new AttributeQueue;
  if (queue == nullptr) {
    return false;
  }
  const bool stored = stack.empty() ? root.setAttribute(MutableCString(), objectValue(queue), AttributeFlags::kAdopt)
                                    : store(key, objectValue(queue), AttributeFlags::kAdopt);
  if (!stored) {
    return false;
  }
  stack.push_back(Frame{false, nullptr, queue});
  return true;
}

bool AttributesBuilder::endArray() { return pop(); }

// A document is an object or an array: a value outside of both (a lone
// 42 or "text") is no document of ours.
bool AttributesBuilder::value(const char* key, const VariantRecord& record) {
  if (stack.empty()) {
    return false;
  }
  // Borrowed for the call only: an entry keeps a name of its own (a copy of
  // a MutableCString never borrows), so the parser's text may go after it.
  const MutableCString name(key != nullptr ? key : "");
  return store(name, borrowedValue(record), 0);
}

bool AttributesBuilder::value(const IStringObject* key, const VariantRecord& record) {
  if (stack.empty()) {
    return false;
  }
  return store(key, borrowedValue(record), 0);
}

}  // namespace QEL
