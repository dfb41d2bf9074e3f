#pragma once

#include <cstdint>
#include <string_view>

#include "core/data/coredocumenthandler.h"
#include "core/runtime/corevector.h"

class CoreAttributes;

// One open container of the builder: {1, list} for an object, {0, queue}
// for an array; a null list swallows what is put into it.
struct CoreBuilderContainer {
  int32_t isObject = 1;
  void* list = nullptr;
};

// Builds a tree from document events. The document's root object fills the
// target itself; a root array becomes the target's attribute with the empty
// name. Booleans become the integers 1 and 0 and null members are dropped.
class CoreAttributesBuilder : public CoreDocumentHandler {
public:
  explicit CoreAttributesBuilder(CoreAttributes& target) : target_(target), open_(16) {}

  void beginObject(std::string_view key) override;
  void endObject(std::string_view key) override;
  void beginArray(std::string_view key) override;
  void endArray(std::string_view key) override;
  void string(std::string_view key, std::string_view text, uint32_t flags) override;
  void boolean(std::string_view key, bool value) override;
  void real(std::string_view key, double value) override;
  void integer(std::string_view key, int64_t value) override;
  void null(std::string_view key) override;

private:
  using Container = CoreBuilderContainer;
  class CoreAttributeValue* newValue(std::string_view key);
  void push(bool isObject, void* list);

  CoreAttributes& target_;
  CoreVector<Container> open_;
  // Containers that could not be pushed (no memory) still have to be
  // popped in step with the events.
  int32_t unpushed_ = 0;
};
