/*
 * Presents child pages and extra pages as one indexed sequence, children first, and keeps the name
 * of the page selected last. Both the option interface and the dialog's page interface go through
 * getOption(), so they agree on the indices. Extra pages are retained when added and released by
 * the destructor, while children belong to the component tree. Loading and saving touch the
 * selected name alone.
 */
#include "app/options/useroptionlist.h"

#include "app/identifiers/applicationidentifiers.h"
#include "foundation/object/attributelist.h"
#include "foundation/object/storage.h"
#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(UserOptionList, Component, nullptr);

namespace {

// A free function because the name is needed for the base class, before the list itself is
// constructed.
String listName(const String& name) { return name.isEmpty() ? String(AppIds::UserOptions.str()) : name; }

}  // namespace

UserOptionList::UserOptionList(const String& name, const String& titleText) : Component(listName(name), titleText) {}

UserOptionList::UserOptionList(const UserOptionList& other)
    : Component(other), IUserOptionList(), lastSelected(other.lastSelected) {
  for (IUserOption* option : other.extraOptions) {
    // Adding through this method takes a reference for each page, which the copy's own destructor
    // later releases.
    addExtraOption(option);
  }
}

UserOptionList::~UserOptionList() {
  for (IUserOption* option : extraOptions) {
    option->release();
  }
}

tresult UserOptionList::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IUserOptionList::iid) {
    retain();
    *obj = static_cast<IUserOptionList*>(this);
    return kResultOk;
  }
  if (obj != nullptr && interfaceId == IOptionPageList::iid) {
    retain();
    *obj = static_cast<IOptionPageList*>(this);
    return kResultOk;
  }
  return Component::queryInterface(interfaceId, obj);
}

IOptionPage* UserOptionList::getPage(int index) {
  IUserOption* option = getOption(index);
  IOptionPage* page = nullptr;
  if (option == nullptr || option->queryInterface(IOptionPage::iid, reinterpret_cast<void**>(&page)) != kResultOk) {
    return nullptr;
  }
  page->release();  // the list holds the page
  return page;
}

bool UserOptionList::load(const Storage& storage) {
  if (IAttributeList* attributes = storage.getAttributes()) {
    Variant value;
    // When the attribute is missing, the current selection is kept and load() still returns true.
    if (attributes->getAttribute(value, AppIds::lastSelected)) {
      // A name made of digits may come back from a document as a number.
      String text;
      value.toString(text);
      lastSelected = text;
    }
  }
  return true;
}

bool UserOptionList::save(const Storage& storage) const {
  if (IAttributeList* attributes = storage.getAttributes()) {
    Variant value;
    value.setString(lastSelected);
    attributes->setAttribute(AppIds::lastSelected, value, 0);
  }
  return true;
}

int UserOptionList::countOptions() const { return countChildren() + static_cast<int>(extraOptions.size()); }

IUserOption* UserOptionList::getOption(int index) const {
  if (index < 0) {
    return nullptr;
  }
  const int childCount = countChildren();
  if (index < childCount) {
    ObjectNode* child = getChildNode(index);
    // Other children keep their index and yield null, so callers must check for null even below
    // countOptions().
    if (child == nullptr || !child->canCast(UserOption::metaClass)) {
      return nullptr;
    }
    return static_cast<UserOption*>(child)->asUserOption();
  }
  // With 2 children, index 2 becomes extra slot 0. With one extra page, index 3 becomes slot 1,
  // which is out of range and gives null.
  const auto extra = static_cast<size_t>(index - childCount);
  return extra < extraOptions.size() ? extraOptions[extra] : nullptr;
}

void UserOptionList::addExtraOption(IUserOption* option) {
  // Null is ignored. A page added twice is listed twice and retained twice, matching the two
  // releases in the destructor.
  if (option != nullptr) {
    option->retain();
    extraOptions.push_back(option);
  }
}

}  // namespace QEL
