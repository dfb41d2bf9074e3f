#pragma once

#include <cstdint>
#include <string_view>

#include "core/data/coreattributevalue.h"
#include "core/runtime/corevector.h"

// Makes and destroys the attributes of a list.
class CoreAttributeAllocator {
public:
  virtual ~CoreAttributeAllocator() = default;
  virtual CoreAttribute* createAttribute(std::string_view name, uint32_t flags) = 0;
  virtual void destroyAttribute(CoreAttribute* attribute) = 0;
};
// The library's allocator: attributes from the "Attribute2" pool.
CoreAttributeAllocator& coreDefaultAttributeAllocator();

// An ordered list of named values: the plug-in's document tree. Names need
// not be unique; look-ups find the first attribute of a name (byte-wise,
// case-sensitive). A list owns its attributes and, through them, every
// nested list and array.
class CoreAttributes {
public:
  explicit CoreAttributes(CoreAttributeAllocator& allocator = coreDefaultAttributeAllocator())
      : allocator_(&allocator), attributes_(20) {}
  virtual ~CoreAttributes() { clear(); }
  CoreAttributes(const CoreAttributes&) = delete;
  CoreAttributes& operator=(const CoreAttributes&) = delete;

  // Taken from the "Attributes2" pool (the heap when it is dry).
  static CoreAttributes* create();
  static void destroy(CoreAttributes* attributes);

  // A new empty attribute at the end; null when no memory was left.
  CoreAttribute* append(std::string_view name, uint32_t flags = 0);
  int32_t count() const { return attributes_.count(); }
  bool empty() const { return attributes_.count() == 0; }
  CoreAttribute* at(int32_t index) const {
    return index >= 0 && index < attributes_.count() ? attributes_[index] : nullptr;
  }
  CoreAttribute* find(std::string_view name) const;
  void remove(int32_t index);
  // Destroys every attribute.
  void clear();

  // Shorthands over find() and append().
  std::string_view getString(std::string_view name) const;
  int64_t getInteger(std::string_view name, int64_t fallback = 0) const;
  double getFloat(std::string_view name, double fallback = 0.0) const;
  CoreAttributes* getObject(std::string_view name) const;
  CoreAttributeQueue* getArray(std::string_view name) const;
  bool setInteger(std::string_view name, int64_t value);
  bool setFloat(std::string_view name, double value);
  bool setString(std::string_view name, std::string_view text);

private:
  CoreAttributeAllocator* allocator_;
  CoreVector<CoreAttribute*> attributes_;
};

// What a message body decodes into and encodes from: the tree and the
// sender and receiver identifiers of the body.
class CoreMessageAttributes : public CoreAttributes {
public:
  int32_t sender = 0;
  int32_t receiver = 0;
};
