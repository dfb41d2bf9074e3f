/*
 * Holds one value as a tag and a union: the low seven bits of typeAndFlags_ tell which payload
 * member is live, the bits above how a text is stored. The setters first call reset(), which frees
 * what the old type owned, and then write tag and payload together. Since arrays and objects own
 * further values, resetting one value frees the subtree below it.
 */
#include "core/data/coreattributevalue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/data/coreattributequeue.h"
#include "core/data/coreattributes.h"
#include "core/data/coreobjectpool.h"
#include "core/data/coreutf8.h"

CoreAttributeValue* CoreAttributeValue::create() {
  void* item = corePools().attributeValue.take(sizeof(CoreAttributeValue));
  return item ? new (item) CoreAttributeValue : nullptr;
}

void CoreAttributeValue::destroy(CoreAttributeValue* value) {
  if (!value) return;
  value->~CoreAttributeValue();
  CoreObjectPool::give(value);
}

int64_t CoreAttributeValue::asInteger() const {
  switch (type()) {
    case kInteger:
      return payload_.integer;
    case kFloat: {
      double real = payload_.real;
      if (std::isnan(real)) return 0;
      // Converting a double outside the range of int64 is undefined.
      if (real >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
      // The literal in the upper check rounds to 2^63, the first double past the range, hence its
      // >=. -2^63 itself still fits and gives the same result here.
      if (real <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      return int64_t(real);
    }
    default:
      return 0;
  }
}

double CoreAttributeValue::asFloat() const {
  switch (type()) {
    case kInteger:
      // Integers beyond 2^53 in magnitude may be rounded.
      return double(payload_.integer);
    case kFloat:
      return payload_.real;
    default:
      return 0.0;
  }
}

std::string_view CoreAttributeValue::getString() const {
  if (type() != kString || !payload_.text) return {};
  return std::string_view(payload_.text, length_);
}

void CoreAttributeValue::setInteger(int64_t value) {
  reset();
  typeAndFlags_ = kInteger;
  payload_.integer = value;
}

void CoreAttributeValue::setFloat(double value) {
  reset();
  typeAndFlags_ = kFloat;
  payload_.real = value;
}

bool CoreAttributeValue::setString(std::string_view text) {
  // The old text is given back before the new one is copied, so the argument must not be a view of
  // this same value.
  reset();
  // Keeps the length, and the size with its NUL, within 32 bits.
  if (text.size() >= std::numeric_limits<uint32_t>::max()) return false;
  typeAndFlags_ = kString;
  if (text.empty()) return true;  // an empty text keeps no storage
  std::size_t size = text.size() + 1;
  void* storage = corePools().smallString.take(size);
  if (!storage) {
    typeAndFlags_ = kEmpty;
    return false;
  }
  // Only records the origin: reset() gives back both kinds of storage through the same call.
  if (CoreObjectPool::isPooled(storage)) typeAndFlags_ |= kSmallString;
  std::memcpy(storage, text.data(), text.size());
  // The NUL serves getCString() and is not counted: "abc" takes 4 bytes with a length of 3.
  static_cast<char*>(storage)[text.size()] = 0;
  payload_.text = static_cast<char*>(storage);
  length_ = uint32_t(text.size());
  return true;
}

void CoreAttributeValue::setBorrowedString(std::string_view text) {
  reset();
  typeAndFlags_ = uint16_t(kString) | uint16_t(kBorrowedString);
  // The borrowed flag keeps reset() from freeing this text. No NUL is added, so getCString() needs
  // one in the caller's text.
  payload_.text = const_cast<char*>(text.data());
  length_ = uint32_t(text.size());
}

CoreAttributes* CoreAttributeValue::makeObject() {
  reset();
  CoreAttributes* object = CoreAttributes::create();
  if (!object) return nullptr;
  // The type is set only once the list exists; on failure the value stays empty and owns nothing.
  typeAndFlags_ = kObject;
  payload_.object = object;
  return object;
}

CoreAttributeQueue* CoreAttributeValue::makeArray() {
  reset();
  CoreAttributeQueue* array = CoreAttributeQueue::create();
  if (!array) return nullptr;
  typeAndFlags_ = kArray;
  payload_.array = array;
  return array;
}

void CoreAttributeValue::reset() {
  switch (type()) {
    case kString:
      if (!(typeAndFlags_ & kBorrowedString) && payload_.text) CoreObjectPool::give(payload_.text);
      break;
    case kArray:
      CoreAttributeQueue::destroy(payload_.array);
      break;
    case kObject:
      CoreAttributes::destroy(payload_.object);
      break;
    default:
      break;
  }
  typeAndFlags_ = kEmpty;
  // setString() relies on this for an empty text: it sets only the type and expects the text
  // pointer to be null.
  payload_.integer = 0;
  length_ = 0;
}

CoreAttribute::CoreAttribute(std::string_view name, uint32_t flags) {
  if (flags & kConstantName) {
    // The caller's text must end in a NUL, since name() hands it out as a C string.
    name_ = name.data() ? name.data() : "";
  } else {
    // Cut between characters: half a character would make every document
    // that carries the name unreadable to strict readers.
    nameStorage_ = name.substr(0, coreUtf8CutLength(name, CoreName32::kMaxLength));
    // Points into this very object, so an attribute must not be moved in memory byte by byte.
    name_ = nameStorage_.c_str();
  }
}
