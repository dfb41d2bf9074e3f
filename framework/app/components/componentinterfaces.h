// The interfaces a component offers besides those of its parameters: its
// part in the start-up and shut-down of the tree, and the view factory that
// skins ask for the views of a component's forms.
#pragma once

#include "qel/base.h"

namespace QEL {

class String;

class IComponentLifecycle : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x11688BDB, 0xF961, 0x4535, 0xACDA, 0x1D29758EC6C8);

  // 3: 0 on success, else the first failing child's result.
  virtual tresult initialize(IUnknown* context) = 0;
  virtual tresult terminate() = 0;     // 4
  virtual bool canTerminate() = 0;     // 5

 protected:
  ~IComponentLifecycle() = default;
};

class IViewFactory : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x94FD1217, 0x5A3B, 0x4AA1, 0x9A4A, 0x067E57052B95);

  // 3: a new view (one reference) for the name, or null. data and bounds
  // are handed on to whatever makes the view.
  virtual IUnknown* createView(const String& name, IUnknown* data, const void* bounds) = 0;

 protected:
  ~IViewFactory() = default;
};

// An extension slot that no class of this program fills: it only answers
// "not implemented".
class IComponentReserved : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xBAE9709A, 0xAF57, 0x439B, 0x9809, 0x8E9808468DA2);
  static constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);

  virtual tresult reserved() = 0;  // 3

 protected:
  ~IComponentReserved() = default;
};

}  // namespace QEL
