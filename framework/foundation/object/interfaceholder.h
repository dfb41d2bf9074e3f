// A small interface embedded in its owner that keeps one reference to another interface.
#pragma once

#include "qel/base.h"

namespace QEL {

class InterfaceHolder : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x332263D1, 0x4590, 0x4BD2, 0x9949, 0x0A620C350BD5);

  InterfaceHolder() = default;
  explicit InterfaceHolder(IUnknown* object) { set(object); }
  InterfaceHolder(const InterfaceHolder& other) : IUnknown() { set(other.held); }
  InterfaceHolder& operator=(const InterfaceHolder& other) {
    set(other.held);
    return *this;
  }
  ~InterfaceHolder() { clear(); }

  // The holder lives inside its owner: counting does nothing.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  // 3: retains the new pointer before releasing the old one, so setting the
  // pointer already held is safe.
  virtual void set(IUnknown* object);
  // 4: no reference added.
  virtual IUnknown* get() const { return held; }

  // Releases the held pointer and forgets it.
  void clear();

 private:
  IUnknown* held = nullptr;
};

}  // namespace QEL
