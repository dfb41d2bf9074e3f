#pragma once

#include <cstdint>
#include <string_view>

#include "core/runtime/corename.h"

class CoreAttributes;
class CoreAttributeQueue;

// One unnamed value of an attribute tree. It owns its payload (string
// storage, array or object) unless the string is borrowed.
class CoreAttributeValue {
public:
  enum Type : uint16_t {
    kEmpty = 0,
    kInteger = 1,  // booleans are stored as 0 and 1
    kFloat = 2,
    kString = 3,
    kArray = 4,
    kObject = 5,
  };
  enum Flag : uint16_t {
    kBorrowedString = 0x80,  // the text belongs to someone else
    kSmallString = 0x400,    // the storage came from the string pool
  };

  CoreAttributeValue() = default;
  ~CoreAttributeValue() { reset(); }
  CoreAttributeValue(const CoreAttributeValue&) = delete;
  CoreAttributeValue& operator=(const CoreAttributeValue&) = delete;

  // A value taken from the "AttributeValue2" pool (the heap when it is dry);
  // destroy() sends it back where it came from.
  static CoreAttributeValue* create();
  static void destroy(CoreAttributeValue* value);

  Type type() const { return Type(typeAndFlags_ & 0x7F); }
  uint16_t flags() const { return typeAndFlags_ & 0xFF80; }
  bool isEmpty() const { return type() == kEmpty; }

  int64_t getInteger() const { return type() == kInteger ? payload_.integer : 0; }
  double getFloat() const { return type() == kFloat ? payload_.real : 0.0; }
  // Integers and floats read as either kind; a float is truncated toward
  // zero and held within the integer range. Anything else gives 0.
  int64_t asInteger() const;
  double asFloat() const;
  // The text of a string value (it may hold NUL bytes), else empty.
  std::string_view getString() const;
  // NUL-terminated text of a string value, null for every other type.
  const char* getCString() const { return type() == kString ? (payload_.text ? payload_.text : "") : nullptr; }
  CoreAttributeQueue* getArray() const { return type() == kArray ? payload_.array : nullptr; }
  CoreAttributes* getObject() const { return type() == kObject ? payload_.object : nullptr; }

  void setInteger(int64_t value);
  void setFloat(double value);
  // Copies the text; false (value left empty) when no memory was left.
  bool setString(std::string_view text);
  // Keeps a pointer to text that must outlive the value; never freed here.
  void setBorrowedString(std::string_view text);
  // Resets the value and makes it a new empty object or array, returned
  // (null when no memory was left).
  CoreAttributes* makeObject();
  CoreAttributeQueue* makeArray();

  // Frees what the value owns and leaves it empty.
  void reset();

protected:
  uint16_t typeAndFlags_ = 0;
  uint32_t length_ = 0;
  union {
    int64_t integer;
    double real;
    char* text;
    CoreAttributeQueue* array;
    CoreAttributes* object;
  } payload_{0};
};

// A named value. The name is copied and cut to at most 31 bytes, between
// UTF-8 characters, unless the attribute was made with kConstantName, when it points at the caller's
// text, which must outlive it.
class CoreAttribute : public CoreAttributeValue {
public:
  enum CreateFlag : uint32_t { kConstantName = 1 };

  CoreAttribute(std::string_view name, uint32_t flags);
  const char* name() const { return name_; }

private:
  CoreName32 nameStorage_;
  const char* name_;
};
