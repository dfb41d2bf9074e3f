// UserControlView: the view of a user control. Without a display it holds
// its attributes and size, hands the events it is sent to its control and
// records what reaches its own handling.
#pragma once

#include <map>
#include <vector>

#include "qel/refcountedobject.h"
#include "qel/sharedptr.h"
#include "qel/theme.h"
#include "qel/usercontrol.h"

namespace QEL {

class UserControlView final : public RefCountedObject<IUserControlView>,
                              public IUserControlHost,
                              public IViewEventHandler,
                              public IHeadlessView,
                              public IViewTree,
                              public IUserControlPlacement {
 public:
  static UserControlView* create() { return new UserControlView(); }

  tresult queryInterface(const UID& requested, void** obj) override {
    return RefCountedObject<IUserControlView>::queryInterface(requested, obj);
  }
  uint32_t retain() override { return RefCountedObject<IUserControlView>::retain(); }
  uint32_t release() override { return RefCountedObject<IUserControlView>::release(); }

  // IUserControlView
  bool getAttribute(VariantRecord& out, int attribute) const override;
  bool setAttribute(int attribute, const VariantRecord& value) override;
  void getSize(Rect& size) const override { size = size_; }
  void setSize(const Rect& size, int flags) override;
  IViewEventHandler* getEventHandler() override { return this; }

  // IUserControlHost
  void setUserControl(IUserControl* control) override;

  // IViewEventHandler
  int handleEvent(GUIEvent& event) override;

  // IHeadlessView
  int sendEvent(GUIEvent& event) override;
  int countHandledEvents() const override { return static_cast<int>(handled_.size()); }
  bool getHandledEvent(ViewEvent& event, int index) const override;
  void setHandledResult(int result) override { handledResult_ = result; }
  IUserControl* getUserControl() const override { return control_; }

  // IViewTree: the view it was placed in.
  IUnknown* getParentView() const override { return parent_.get(); }

  // IUserControlPlacement
  void setParentView(IUnknown* parent) override;

 private:
  UserControlView() = default;
  ~UserControlView() override;

  void* otherInterface(const UID& requested) override;
  static void releaseValue(VariantRecord& value);
  static void retainValue(VariantRecord& value);

  std::map<int, VariantRecord> attributes_;
  Rect size_;
  IUserControl* control_ = nullptr;
  // Held: the window system may drop the parent before this view.
  SharedPtr<IUnknown> parent_;
  std::vector<ViewEvent> handled_;
  int handledResult_ = 0;
};

}  // namespace QEL
