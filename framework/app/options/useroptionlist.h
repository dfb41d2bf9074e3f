// UserOptionList: a list of option pages as the options dialog shows it:
// the child pages, then any extra pages, and the name of the page shown last.
#pragma once

#include <vector>

#include "app/options/useroption.h"

namespace QEL {

class IUserOptionList : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xA3FD6C2C, 0x00C1, 0x4F46, 0x8AFF, 0xF6CEAD7287D1);

  virtual String getName() const = 0;                   // 3
  virtual String getTitle() const = 0;                  // 4: the name when there is no title
  virtual int countOptions() const = 0;                 // 5
  virtual IUserOption* getOption(int index) const = 0;  // 6: not retained; null for other children
  virtual String getLastSelected() const = 0;           // 7
  virtual void setLastSelected(const String& name) = 0;  // 8

 protected:
  ~IUserOptionList() = default;
};

// Also the list as the GUI library's options dialog reads it (IOptionPageList).
class UserOptionList : public Component, public IUserOptionList, public IOptionPageList {
  QEL_DECLARE_CLASS(UserOptionList)
 public:
  // An empty name becomes "UserOptions".
  explicit UserOptionList(const String& name = String(), const String& title = String());
  UserOptionList(const UserOptionList& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }
  Object* clone() const override { return new UserOptionList(*this); }

  // Only "lastSelected" is stored: the pages keep their own settings.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  // IUserOptionList
  String getName() const override { return ObjectNode::getName(); }
  String getTitle() const override { return getTitleOrName(); }
  int countOptions() const override;
  IUserOption* getOption(int index) const override;
  String getLastSelected() const override { return lastSelected; }
  void setLastSelected(const String& name) override { lastSelected = name; }

  // IOptionPageList: the same pages.
  int countPages() const override { return countOptions(); }
  IOptionPage* getPage(int index) override;

  // A page counted after the children; retained.
  void addExtraOption(IUserOption* option);

  IUserOptionList* asOptionList() { return this; }

 protected:
  ~UserOptionList() override;

 private:
  String lastSelected;
  std::vector<IUserOption*> extraOptions;
};

}  // namespace QEL
