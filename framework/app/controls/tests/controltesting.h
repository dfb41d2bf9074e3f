// Test doubles for the control tests: a theme held for one test, a view of
// the GUI library, and a drag session as the library would run it.
#pragma once

#include <cstring>
#include <string>

#include "foundation/base/ownedpointers.h"
#include "qel/drag.h"
#include "qel/plugins.h"
#include "qel/refcountedobject.h"
#include "qel/theme.h"
#include "qel/usercontrol.h"

namespace QEL::ControlTesting {

// A one-pixel PNG for the themes' images.
constexpr const char* kPixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// A theme package loaded for the life of the holder.
class LoadedTheme {
 public:
  explicit LoadedTheme(const std::string& document) {
    QELGetThemeManager()->loadThemeFromMemory(&theme, document.data(), static_cast<int>(document.size()), "test",
                                              nullptr, nullptr);
  }
  LoadedTheme(const LoadedTheme&) = delete;
  LoadedTheme& operator=(const LoadedTheme&) = delete;
  ~LoadedTheme() {
    if (theme != nullptr) {
      QELGetThemeManager()->unloadTheme(theme);
    }
  }
  ITheme* get() const { return theme; }

 private:
  ITheme* theme = nullptr;
};

// A new view of the GUI library for user controls.
inline SharedPtr<IUserControlView> makeView() {
  void* made = nullptr;
  QELGetPlugInManager()->createInstance(kUserControlViewClass, IUserControlView::iid, &made);
  return SharedPtr<IUserControlView>::adopt(static_cast<IUserControlView*>(made));
}

// The view's kTheme attribute set to the theme.
inline void giveTheme(IUserControlView& view, ITheme* theme) {
  VariantRecord value;
  value.type = VariantRecord::kObject;
  value.object = theme;
  view.setAttribute(IUserControlView::kTheme, value);
}

template <class I>
SharedPtr<I> queried(IUnknown* object) {
  I* found = nullptr;
  queryInterfaceOf(object, &found);
  return SharedPtr<I>::adopt(found);
}

class FakeDragSession final : public RefCountedObject<IDragSession> {
 public:
  IUnknown* getItems() override { return nullptr; }
  IUnknown* getSource() override { return source; }
  void setDropEffect(int effect) override { dropEffect = effect; }
  int getDropEffect() const override { return dropEffect; }
  int getInputKind() const override { return inputKind; }

  IUnknown* source = nullptr;
  int dropEffect = kDropCopy;
  int inputKind = kInputMouse;
};

}  // namespace QEL::ControlTesting
