// A form made from a theme's <Form> element, and the views inside it.
#pragma once

#include <string>
#include <vector>

#include "qel/refcountedobject.h"
#include "qel/theme.h"

namespace QEL {

struct XmlElement;
class Theme;

class ThemeView final : public RefCountedObject<IView>, public IViewTree {
 public:
  // A form (form null) or a view inside form. Every view holds the theme,
  // whose document the elements belong to, so that a view kept past its
  // form still reads them; the form alone holds the controller, and a view
  // whose form is gone has none.
  ThemeView(Theme& theme, const XmlElement& element, ThemeView* form, IUnknown* controller);

  tresult queryInterface(const UID& requested, void** obj) override {
    return RefCountedObject<IView>::queryInterface(requested, obj);
  }
  uint32_t retain() override { return RefCountedObject<IView>::retain(); }
  uint32_t release() override { return RefCountedObject<IView>::release(); }

  const char* getName() const override { return name_.c_str(); }
  bool setAttribute(int attribute, const VariantRecord& value) override;
  bool getAttribute(VariantRecord& out, int attribute) const override;
  const char* getClassName() const override { return className_.c_str(); }
  IUnknown* getController() const override;
  int countChildren() const override { return static_cast<int>(children_.size()); }
  IView* getChild(int index) const override;
  IView* findView(const char* name) const override;
  const char* getProperty(const char* name) const override;
  IVisualStyle* getStyle() const override;

  // IViewTree
  IUnknown* getParentView() const override { return static_cast<IView*>(parent_); }

 private:
  ~ThemeView() override;

  // The form is going: this view and those inside it stop reaching it.
  void forgetForm();
  void* otherInterface(const UID& requested) override;

  Theme* theme_;  // held by every view
  const XmlElement& element_;
  const XmlElement& formElement_;  // in the theme's document, like element_
  ThemeView* form_;                // not held; null for the form itself and once the form is gone
  ThemeView* parent_ = nullptr;    // not held; null for the form and once the parent is gone
  bool isForm_;
  IUnknown* controller_;  // the form's, held by the form
  std::string name_;
  std::string className_;
  std::string title_;
  int64_t width_ = 0;
  int64_t height_ = 0;
  std::vector<ThemeView*> children_;
};

}  // namespace QEL
