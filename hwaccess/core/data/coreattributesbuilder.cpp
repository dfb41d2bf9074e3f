/*
 * Turns a stream of document events into a tree with a stack of open containers: begin events
 * push, end events pop, and values go into the container on top. When memory runs out, the
 * affected subtree is swallowed while begin and end events still pair up.
 */
#include "core/data/coreattributesbuilder.h"

#include "core/data/coreattributequeue.h"
#include "core/data/coreattributes.h"

CoreAttributeValue* CoreAttributesBuilder::newValue(std::string_view key) {
  // While containers are only counted, the top of the stack is an outer one, and a value put there
  // would land in the wrong parent.
  if (open_.empty() || unpushed_ > 0) return nullptr;
  const Container& top = open_[open_.count() - 1];
  if (!top.list) return nullptr;
  if (top.isObject) return static_cast<CoreAttributes*>(top.list)->append(key);
  return static_cast<CoreAttributeQueue*>(top.list)->append();
}

void CoreAttributesBuilder::push(bool isObject, void* list) {
  // Once one container is missing from the stack, deeper ones are counted too, even if memory is
  // back, so that the counted ones are always the innermost.
  if (unpushed_ > 0 || !open_.append(Container{isObject ? 1 : 0, list})) ++unpushed_;
}

void CoreAttributesBuilder::beginObject(std::string_view key) {
  if (open_.empty() && unpushed_ == 0) {
    push(true, &target_);
    return;
  }
  CoreAttributeValue* value = newValue(key);
  push(true, value ? value->makeObject() : nullptr);
}

void CoreAttributesBuilder::beginArray(std::string_view key) {
  CoreAttributeValue* value = (open_.empty() && unpushed_ == 0) ? target_.append(key) : newValue(key);
  push(false, value ? value->makeArray() : nullptr);
}

void CoreAttributesBuilder::endObject(std::string_view) {
  // Counted containers are the innermost, so they close before the stack is popped.
  if (unpushed_ > 0)
    --unpushed_;
  else if (!open_.empty())
    open_.removeAt(open_.count() - 1);
}

void CoreAttributesBuilder::endArray(std::string_view key) { endObject(key); }

void CoreAttributesBuilder::string(std::string_view key, std::string_view text, uint32_t flags) {
  if (CoreAttributeValue* value = newValue(key)) {
    if (flags & kKeepPointer)
      value->setBorrowedString(text);
    else
      value->setString(text);
  }
}

void CoreAttributesBuilder::boolean(std::string_view key, bool value) { integer(key, value ? 1 : 0); }

void CoreAttributesBuilder::real(std::string_view key, double value) {
  if (CoreAttributeValue* target = newValue(key)) target->setFloat(value);
}

void CoreAttributesBuilder::integer(std::string_view key, int64_t value) {
  if (CoreAttributeValue* target = newValue(key)) target->setInteger(value);
}

void CoreAttributesBuilder::null(std::string_view) {}
