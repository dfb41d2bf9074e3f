// UserOption: one page of the options dialog, a component that knows the
// skin form showing it, whether it holds edits to apply, and how to apply
// or drop them. UserOptionElement: a part of a page that keeps edits of
// its own.
#pragma once

#include "app/components/component.h"
#include "foundation/containers/objectarray.h"
#include "qel/dialogs.h"

namespace QEL {

class IUserOption : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xF5C54669, 0xB7BD, 0x43BA, 0xB3C7, 0x2ECE5B2595F9);

  virtual String getName() const = 0;    // 3
  virtual String getTitle() const = 0;   // 4: as stored, no fall-back to the name
  virtual IUnknown* getIcon() = 0;       // 5: the theme's image (not retained) or null
  virtual bool needsApply() = 0;         // 6
  virtual bool apply() = 0;              // 7
  virtual void reset() = 0;              // 8: back to the state in force, edits dropped
  virtual void close() = 0;              // 9: the page is no longer shown

 protected:
  ~IUserOption() = default;
};

class UserOptionElement : public Object {
  QEL_DECLARE_CLASS(UserOptionElement)
 public:
  virtual void reset() {}                        // 16
  virtual bool isModified() const { return false; }  // 17
  virtual void apply() {}                        // 18

 protected:
  ~UserOptionElement() override = default;
};

// Also the page as the GUI library's options dialog drives it (IOptionPage):
// needsApply, apply, reset and close are the same operations.
class UserOption : public Component, public IUserOption, public IOptionPage {
  QEL_DECLARE_CLASS(UserOption)
 public:
  explicit UserOption(const String& name = String(), const String& title = String());
  UserOption(const UserOption& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }
  Object* clone() const override { return new UserOption(*this); }

  // IUserOption
  String getName() const override { return ObjectNode::getName(); }
  String getTitle() const override { return Component::getTitle(); }
  // The theme's image "OptionIcon:" + name.
  IUnknown* getIcon() override;
  bool needsApply() override;
  bool apply() override;
  void reset() override;
  void close() override {}

  // IOptionPage: the title (the name when there is none) and the form.
  IStringObject* createPageTitle() const override;
  IView* createPageView() override;

  // "Options": the view of the page's form with the page as controller.
  IUnknown* createView(const String& name, IUnknown* data, const void* bounds) override;
  // "changed" of a parameter the page observes: the page has changed.
  void notify(ISubject* subject, IMessage* message) override;

  const MutableCString& getFormName() const { return formName; }
  void setFormName(const MutableCString& name) { formName = name; }
  bool isModified() const { return modified; }
  void setModified(bool state) { modified = state; }
  // Takes over the caller's reference.
  void addElement(UserOptionElement* element) { elements.add(element); }

  IUserOption* asUserOption() { return this; }

 protected:
  ~UserOption() override = default;

  MutableCString formName;
  bool modified = false;

 private:
  ObjectArray elements;
};

}  // namespace QEL
