// HelpInfo: a help text that a view fills in help mode and the help
// manager shows beside the pointer.
#pragma once

#include <string>

#include "qel/desktop.h"
#include "qel/refcountedobject.h"

namespace QEL {

// Keeps a title and a text that a view writes through IHelpInfoBuilder and a reader gets through
// IHelpInfo, both faces of one object with one reference count. The forwarding overrides send
// calls arriving through either interface to RefCountedObject. Both strings start empty, and a
// null stores an empty one. A pointer from a getter holds only until that string is set again or
// the object goes.
class HelpInfo final : public RefCountedObject<IHelpInfo>, public IHelpInfoBuilder {
 public:
  static HelpInfo* create() { return new HelpInfo(); }

  tresult queryInterface(const UID& requested, void** obj) override {
    return RefCountedObject<IHelpInfo>::queryInterface(requested, obj);
  }
  uint32_t retain() override { return RefCountedObject<IHelpInfo>::retain(); }
  uint32_t release() override { return RefCountedObject<IHelpInfo>::release(); }

  const char* getTitle() const override { return title_.c_str(); }
  const char* getText() const override { return text_.c_str(); }
  void setTitle(const char* title) override { title_ = title != nullptr ? title : ""; }
  void setText(const char* text) override { text_ = text != nullptr ? text : ""; }

 private:
  HelpInfo() = default;
  ~HelpInfo() override = default;

  void* otherInterface(const UID& requested) override {
    return requested == IHelpInfoBuilder::iid ? static_cast<IHelpInfoBuilder*>(this) : nullptr;
  }

  std::string title_;
  std::string text_;
};

}  // namespace QEL
