/*
 * Turns a form element and its nested View elements into a tree of views. Names, titles and sizes
 * are copied at construction, and titles and sizes can then be changed per view; properties and
 * the style are still looked up in the theme's document. Parents hold their children, while the
 * pointers back to parent and form are unheld and must be cleared before their target goes.
 */
#include "themeview.h"

#include <cstdlib>
#include <cstring>

#include "guitext.h"
#include "theme.h"
#include "xmldocument.h"

namespace QEL {

namespace {

// The whole text must be a number from 1 to 99999: "120" gives 120, while "120px", an empty text
// and "100000" give 0.
int64_t readSize(const std::string& text) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return (end != nullptr && *end == '\0' && value > 0 && value < 100000) ? value : 0;
}

}  // namespace

ThemeView::ThemeView(Theme& theme, const XmlElement& element, ThemeView* form, IUnknown* controller)
    : theme_(&theme),
      element_(element),
      formElement_(form != nullptr ? form->element_ : element),
      form_(form),
      isForm_(form == nullptr),
      controller_(form == nullptr ? controller : nullptr),
      name_(element.attribute("name")),
      className_(form == nullptr ? "Form" : element.attribute("class")),
      title_(theme.localizeTitle(element.attribute("title"))),
      width_(readSize(element.attribute("width"))),
      height_(readSize(element.attribute("height"))) {
  theme_->retain();
  if (controller_ != nullptr) {
    controller_->retain();
  }
  // Nested views at every depth point to the form itself, not to their direct parent.
  ThemeView* owner = form_ != nullptr ? form_ : this;
  for (const auto& child : element.children) {
    if (child->name == "View") {
      auto* view = new ThemeView(theme, *child, owner, nullptr);
      view->parent_ = this;
      children_.push_back(view);
    }
  }
}

ThemeView::~ThemeView() {
  // This runs while the tree is still linked, so the walk also reaches deeper views that someone
  // else holds.
  if (isForm_) {
    // A view kept by someone else outlives this form.
    for (ThemeView* child : children_) {
      child->forgetForm();
    }
  }
  for (ThemeView* child : children_) {
    // Cleared before the release, since a child held elsewhere would keep a pointer to a destroyed
    // parent.
    child->parent_ = nullptr;
    child->release();
  }
  if (controller_ != nullptr) {
    controller_->release();
  }
  theme_->release();
}

void ThemeView::forgetForm() {
  form_ = nullptr;
  for (ThemeView* child : children_) {
    child->forgetForm();
  }
}

void* ThemeView::otherInterface(const UID& requested) {
  return requested == IViewTree::iid ? static_cast<IViewTree*>(this) : nullptr;
}

IUnknown* ThemeView::getController() const {
  if (isForm_) {
    return controller_;
  }
  return form_ != nullptr ? form_->controller_ : nullptr;
}

bool ThemeView::setAttribute(int attribute, const VariantRecord& value) {
  switch (attribute) {
    case kTitle:
      if (value.valueType() != VariantRecord::kString) {
        return false;
      }
      title_ = toUtf8(value.string);
      return true;
    case kWidth:
    case kHeight:
      // Zero is accepted here, and the upper limit for sizes in the document does not apply.
      if (value.valueType() != VariantRecord::kInt || value.intValue < 0) {
        return false;
      }
      (attribute == kWidth ? width_ : height_) = value.intValue;
      return true;
    default:
      return false;
  }
}

bool ThemeView::getAttribute(VariantRecord& out, int attribute) const {
  switch (attribute) {
    case kTitle: {
      IStringObject* title = makeString(title_);
      if (title == nullptr) {
        return false;
      }
      out = VariantRecord();
      // The new string goes out with its reference, which kShared marks.
      out.type = VariantRecord::kString | VariantRecord::kShared;
      out.string = title;
      return true;
    }
    case kWidth:
    case kHeight:
      out = VariantRecord();
      out.type = VariantRecord::kInt;
      out.intValue = attribute == kWidth ? width_ : height_;
      return true;
    default:
      return false;
  }
}

IView* ThemeView::getChild(int index) const {
  return index >= 0 && static_cast<size_t>(index) < children_.size() ? children_[static_cast<size_t>(index)] : nullptr;
}

IView* ThemeView::findView(const char* name) const {
  if (name == nullptr) {
    return nullptr;
  }
  // The view itself comes first, then its children depth first, so the earliest match in document
  // order wins.
  if (name_ == name) {
    return const_cast<ThemeView*>(this);
  }
  for (ThemeView* child : children_) {
    if (IView* found = child->findView(name)) {
      return found;
    }
  }
  return nullptr;
}

const char* ThemeView::getProperty(const char* name) const {
  if (name == nullptr || !element_.hasAttribute(name)) {
    return nullptr;
  }
  // The text belongs to the theme's document, which this view keeps alive. An attribute that is
  // present but empty gives "", not null.
  return element_.attribute(name).c_str();
}

IVisualStyle* ThemeView::getStyle() const {
  // The style is the form's, read from its element, so it is still found after the form is gone.
  const std::string& style = formElement_.attribute("style");
  return style.empty() ? nullptr : theme_->getStyle(style.c_str());
}

}  // namespace QEL
