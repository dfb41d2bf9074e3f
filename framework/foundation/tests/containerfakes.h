// Small stand-ins shared by the container and object-node tests.
#pragma once

#include "foundation/tests/foundationtesting.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/object/attributelist.h"
#include "foundation/object/object.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"

namespace QEL::ContainerTesting {

// An object with a value: equal and ordered by value, with a text form
// "item<value>" (none for a negative value); counts its destructions.
class CountedItem : public Object {
 public:
  // The counter is optional and stays the caller's; it has to outlive the item and all copies made
  // from it.
  explicit CountedItem(int itemValue, int* destroyedCounter = nullptr)
      : value(itemValue), destroyed(destroyedCounter) {}
  // A copy shares the counter, so an item and its clone add 2 to it once both are gone.
  CountedItem(const CountedItem& other) : Object(other), value(other.value), destroyed(other.destroyed) {}

  Object* clone() const override { return new CountedItem(*this); }
  bool equals(const Object& other) const override {
    auto* item = dynamic_cast<const CountedItem*>(&other);
    return item != nullptr && item->value == value;
  }
  // An object of another class counts as value 0: item 3 sorts after it and item -1 before it.
  // Comparing instead of subtracting avoids overflow with extreme values.
  int compare(const Object& other) const override {
    auto* item = dynamic_cast<const CountedItem*>(&other);
    const int otherValue = item != nullptr ? item->value : 0;
    return value > otherValue ? 1 : (value < otherValue ? -1 : 0);
  }
  bool toString(String& text) const override {
    // A negative value stands for an object without a text form; the caller's text is left
    // unchanged.
    if (value < 0) {
      return false;
    }
    text = String(("item" + std::to_string(value)).c_str());
    return true;
  }

  // Public so that a test can keep one on the stack.
  ~CountedItem() override {
    if (destroyed != nullptr) {
      ++*destroyed;
    }
  }

  int value;

 private:
  int* destroyed;
};

// Lets tests check that a container took or gave back exactly the references it should.
inline uint32_t referencesOf(Object* object) { return object->getRetainCount(); }

// A script call on the stack: an id and its arguments.
class FakeMessage : public IMessage {
 public:
  // Only the pointer to the id is kept, so the text must outlive the message, as a string literal
  // does.
  explicit FakeMessage(const char* messageId, std::vector<Variant> arguments = {})
      : id(messageId), args(std::move(arguments)) {}

  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IMessage::iid || interfaceId == kIUnknownUID) {
      *obj = static_cast<IMessage*>(this);
      // Nothing is retained on the way out, because the message isn't counted; the pointer is
      // valid only while the message lives.
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The fixed 1 means that no release ever deletes the message, which would be fatal for an object
  // on the stack.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  const char* getID() const override { return id; }
  int getArgCount() const override { return static_cast<int>(args.size()); }
  // An index outside the arguments gives the empty value, so a method called with too few
  // arguments reads an empty one instead of memory past the end.
  const VariantRecord& getArg(int index) const override {
    return index >= 0 && index < getArgCount() ? args[size_t(index)] : empty;
  }

 private:
  const char* id;
  std::vector<Variant> args;
  Variant empty;
};

using FoundationTesting::floatValue;
using FoundationTesting::intValue;
using FoundationTesting::textValue;

// With false the Variant adds no reference of its own for the object. A null object gives an
// object value without an object.
inline Variant objectValue(Object* object) {
  Variant v;
  v.setObject(object != nullptr ? object->asUnknown() : nullptr, false);
  return v;
}

// An attribute list that lives on the stack, so counts no references; it
// creates no objects and takes nothing from other lists.
class StackAttributeList : public IAttributeList {
 public:
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IAttributeList::iid || interfaceId == kIUnknownUID) {
      *obj = static_cast<IAttributeList*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  // The out pointer is cleared, so a caller that ignores the failure finds null and no stray
  // address.
  tresult createInstance(const UID&, const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  void copyFrom(IAttributeList&) override {}
  void addFrom(IAttributeList&, IAttributeFilter*) override {}
};

// An attribute list with plain values and first-in-first-out queues, storing
// by the ownership flags as the real lists do.
class QueueList : public StackAttributeList {
 public:
  bool isEmpty() const override { return values.empty() && queues.empty(); }
  int countAttributes() const override { return static_cast<int>(values.size()); }
  // Access by position isn't offered: both calls answer false even when countAttributes is above
  // zero.
  bool getAttributeName(MutableCString&, int) const override { return false; }
  bool getAttributeValue(Variant&, int) const override { return false; }
  bool setAttribute(const MutableCString& name, const Variant& value, int flags) override {
    // The flags decide in makeStoredValue how the value is kept; an earlier value of the same name
    // is replaced.
    values[name.str()] = makeStoredValue(value, flags);
    return true;
  }
  // Repeated names aren't kept here: appending "x" twice leaves only the second value.
  bool appendAttribute(const MutableCString& name, const Variant& value, int flags) override {
    return setAttribute(name, value, flags);
  }
  bool getAttribute(Variant& value, const MutableCString& name) const override {
    auto found = values.find(name.str());
    if (found == values.end()) {
      return false;
    }
    value = found->second;
    return true;
  }
  bool queueAttribute(const MutableCString& name, const Variant& value, int flags) override {
    queues[name.str()].push_back(makeStoredValue(value, flags));
    return true;
  }
  bool unqueueAttribute(const MutableCString& name, Variant& value) override {
    auto found = queues.find(name.str());
    // A name never queued and a queue already drained are treated alike, and the caller's value
    // stays unchanged.
    if (found == queues.end() || found->second.empty()) {
      return false;
    }
    // The value is copied out before pop_front destroys the element it comes from.
    value = found->second.front();
    found->second.pop_front();
    return true;
  }
  // Looks at the plain values only, so a name that exists just as a queue isn't reported.
  bool contains(const MutableCString& name) const override { return values.count(name.str()) != 0; }
  bool removeAttribute(const MutableCString& name) override { return values.erase(name.str()) != 0; }
  void removeAll() override {
    values.clear();
    queues.clear();
  }

  // Both maps are public so that a test can inspect what was stored without going through the
  // interface.
  std::map<std::string, Variant> values;
  std::map<std::string, std::deque<Variant>> queues;
};

}  // namespace QEL::ContainerTesting
