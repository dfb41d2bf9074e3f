// The counting and interface lookup shared by the layers' heap objects that
// implement one interface.
#pragma once

#include <atomic>
#include <cstdint>

#include "qel/base.h"

namespace QEL {

// Starts with one reference, the creator's, and deletes itself when the last
// one goes. queryInterface answers IUnknown and, when the interface names
// one, Interface::iid; classes that answer more override otherInterface.
//
// A null out pointer answers NullOutResult: the layers' callers already rely
// on the value their own objects gave before this base existed.
template <class Interface, tresult NullOutResult = kResultFailed>
class RefCountedObject : public Interface {
 public:
  RefCountedObject(const RefCountedObject&) = delete;
  RefCountedObject& operator=(const RefCountedObject&) = delete;

  tresult queryInterface(const UID& requested, void** obj) override {
    if (obj == nullptr) {
      return NullOutResult;
    }
    void* found = nullptr;
    if (requested == kIUnknownUID) {
      found = static_cast<IUnknown*>(static_cast<Interface*>(this));
    } else if (isOwnInterface(requested)) {
      found = static_cast<Interface*>(this);
    } else {
      found = otherInterface(requested);
    }
    if (found == nullptr) {
      *obj = nullptr;
      return kNoInterface;
    }
    retain();
    *obj = found;
    return kResultOk;
  }

  uint32_t retain() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

  uint32_t release() override {
    const uint32_t remaining = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
      delete this;
    }
    return remaining;
  }

 protected:
  RefCountedObject() = default;
  virtual ~RefCountedObject() = default;

  // The object as another interface it implements, or null; queryInterface
  // adds the reference.
  virtual void* otherInterface(const UID& /*requested*/) { return nullptr; }

 private:
  static bool isOwnInterface(const UID& requested) {
    if constexpr (requires { Interface::iid; }) {
      return requested == Interface::iid;
    } else {
      return false;
    }
  }

  std::atomic<uint32_t> count_{1};
};

}  // namespace QEL
