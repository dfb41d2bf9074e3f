/*
 * Carries a page's edits from the options dialog to the elements that hold them, and finds the
 * page's icon and form in the theme. A page counts as edited when its own flag is set or an
 * element reports edits; apply() and reset() pass through the elements and then clear the flag.
 * The dialog gets its form through createPageView(), which relies on createView() and hands the
 * page over as the form's controller.
 */
#include "app/options/useroption.h"

#include "app/parameters/parameterinterface.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/messaging/message.h"
#include "qel/graphics.h"
#include "qel/theme.h"

namespace QEL {

QEL_DEFINE_CLASS(UserOptionElement, Object, nullptr);
QEL_DEFINE_CLASS(UserOption, Component, nullptr);

UserOption::UserOption(const String& name, const String& titleText) : Component(name, titleText) { elements.setOwning(true); }

UserOption::UserOption(const UserOption& other)
    : Component(other), IUserOption(), formName(other.formName), modified(other.modified), elements(other.elements) {
  elements.setOwning(true);
}

tresult UserOption::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IUserOption::iid) {
    retain();
    *obj = static_cast<IUserOption*>(this);
    return kResultOk;
  }
  if (obj != nullptr && interfaceId == IOptionPage::iid) {
    retain();
    *obj = static_cast<IOptionPage*>(this);
    return kResultOk;
  }
  return Component::queryInterface(interfaceId, obj);
}

IStringObject* UserOption::createPageTitle() const {
  const String title = getTitle().isEmpty() ? getName() : getTitle();
  // The local title goes away on return, so the object is given a reference of its own, which the
  // caller must release.
  IStringObject* object = title.object();
  object->retain();
  return object;
}

IView* UserOption::createPageView() {
  IUnknown* made = createView(String::constant("Options"), nullptr, nullptr);
  if (made == nullptr) {
    return nullptr;
  }
  IView* view = nullptr;
  made->queryInterface(IView::iid, reinterpret_cast<void**>(&view));
  // The view holds its own reference from queryInterface(), so the first one is dropped. If the
  // object is no IView, view stays null and null is returned.
  made->release();
  return view;
}

IUnknown* UserOption::getIcon() {
  ITheme* theme = getTheme();
  if (theme == nullptr) {
    return nullptr;
  }
  // A page named "Keys" looks for the image "OptionIcon:Keys".
  MutableCString imageName("OptionIcon:");
  imageName.appendString(getName(), kEncodingAscii);
  return theme->getImage(imageName.str());
}

bool UserOption::needsApply() {
  if (modified) {
    return true;
  }
  for (int i = 0; i < elements.count(); ++i) {
    if (static_cast<UserOptionElement*>(elements.at(i))->isModified()) {
      return true;
    }
  }
  return false;
}

bool UserOption::apply() {
  for (int i = 0; i < elements.count(); ++i) {
    auto* element = static_cast<UserOptionElement*>(elements.at(i));
    if (element->isModified()) {
      element->apply();
    }
  }
  // This clears the page's flag alone. An element has to stop reporting edits by itself, or
  // needsApply() stays true after a successful apply().
  modified = false;
  return true;
}

void UserOption::reset() {
  for (int i = 0; i < elements.count(); ++i) {
    static_cast<UserOptionElement*>(elements.at(i))->reset();
  }
  modified = false;
}

IUnknown* UserOption::createView(const String& name, IUnknown*, const void*) {
  if (!(name == String("Options"))) {
    return nullptr;
  }
  ITheme* theme = getTheme();
  if (theme == nullptr) {
    return nullptr;
  }
  return theme->createView(formName.str(), static_cast<IScriptObject*>(this), nullptr);
}

void UserOption::notify(ISubject* subject, IMessage* message) {
  if (message == nullptr || !isMessageID(*message, Ids::changed) || subject == nullptr) {
    return;
  }
  IParameter* parameter = nullptr;
  if (subject->queryInterface(IParameter::iid, reinterpret_cast<void**>(&parameter)) == kResultOk &&
      parameter != nullptr) {
    // The interface is asked for just to learn whether the subject is a parameter, so its
    // reference is given back at once.
    parameter->release();
    signalChanged();
  }
}

}  // namespace QEL
