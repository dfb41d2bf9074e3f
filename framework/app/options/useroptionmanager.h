// UserOptionManager: the one owner of the main list of option pages. It
// remembers the page shown last (settings section "UserOptions"), finds
// pages by name and runs the options dialog.
#pragma once

#include "app/options/useroptionlist.h"

namespace QEL {

class UserOptionManager : public Object {
 public:
  // The manager; the first call makes it, reads its settings and hands it
  // to the runtime registry, which releases it at shut-down.
  static UserOptionManager& instance();
  // The manager when it exists, else null.
  static UserOptionManager* existing();

  UserOptionManager();

  // The main list, named "UserOptions" and titled "Options".
  UserOptionList& getOptions() const { return *options; }
  // The lists the dialog shows, the main list first (not retained).
  void addList(UserOptionList* list);
  int countLists() const { return lists.count(); }

  // Whether any list the dialog shows has a page: without one there is no dialog.
  bool hasOptions() const;

  // The first page of the name, in list order; list (when given) receives
  // the list that holds it, null when none does.
  IUserOption* findOption(const String& name, UserOptionList** list = nullptr) const;

  // Shows the dialog on the list (null: the main list), opening the option
  // when one is given. Nothing is shown when every list is empty or the
  // dialog class cannot be made.
  void runDialog(UserOptionList* list, IUserOption* option);

  // The main list's "lastSelected" through the settings section "UserOptions".
  void saveSettings();
  void loadSettings();

  // What the terminate hook does: save the settings and drop the pages.
  static void shutDown();

 protected:
  ~UserOptionManager() override;

 private:
  UserOptionList* options;
  ObjectArray lists;
};

}  // namespace QEL
