/*
 * Keeps the main list of option pages together with other registered lists, searches them in order
 * and hands them to the options dialog. The main list is registered first by the constructor,
 * which then loads its last selection from the settings. instance() creates the shared manager on
 * demand, and shutDown() saves that selection before it drops the main list's child pages.
 * Managers can also be constructed directly, without becoming the shared one.
 */
#include "app/options/useroptionmanager.h"

#include <vector>

#include "app/identifiers/applicationidentifiers.h"
#include "app/options/useroptiontexts.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/storage.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "qel/dialogs.h"
#include "qel/plugins.h"

namespace QEL {

namespace {

// Not counted: the runtime registry holds the one reference.
UserOptionManager* theManager = nullptr;

Attributes* optionSettings() {
  Settings* settings = Settings::instance();
  return settings != nullptr ? settings->getAttributes(String(AppIds::UserOptions.str())) : nullptr;
}

}  // namespace

UserOptionManager::UserOptionManager() : options(new UserOptionList(String(), UserOptionTexts::options())) {
  lists.add(options);
  loadSettings();
}

UserOptionManager::~UserOptionManager() {
  // A manager made directly must leave the pointer to the shared one alone.
  if (theManager == this) {
    theManager = nullptr;
  }
  // The array is emptied first so that it does not keep a pointer to the main list once that is
  // released.
  lists.removeAll();
  options->release();
}

UserOptionManager& UserOptionManager::instance() {
  if (theManager == nullptr) {
    theManager = new UserOptionManager;
    RuntimeRegistry::instance().addObject(theManager->asUnknown(), false);
  }
  return *theManager;
}

UserOptionManager* UserOptionManager::existing() { return theManager; }

void UserOptionManager::addList(UserOptionList* list) {
  // A list already registered keeps its place, so the dialog does not show it twice.
  if (list != nullptr && lists.index(list) < 0) {
    lists.add(list);
  }
}

IUserOption* UserOptionManager::findOption(const String& name, UserOptionList** holder) const {
  if (holder != nullptr) {
    *holder = nullptr;
  }
  for (int i = 0; i < lists.count(); ++i) {
    auto* list = static_cast<UserOptionList*>(lists.at(i));
    for (int index = 0; index < list->countOptions(); ++index) {
      IUserOption* option = list->getOption(index);
      // An index may belong to a child that is no page, in which case the option is null.
      if (option != nullptr && option->getName() == name) {
        if (holder != nullptr) {
          *holder = list;
        }
        return option;
      }
    }
  }
  return nullptr;
}

bool UserOptionManager::hasOptions() const {
  for (int i = 0; i < lists.count(); ++i) {
    if (static_cast<UserOptionList*>(lists.at(i))->countOptions() > 0) {
      return true;
    }
  }
  return false;
}

void UserOptionManager::runDialog(UserOptionList* list, IUserOption* option) {
  if (list == nullptr) {
    list = options;
  }
  IPlugInManager* plugIns = QELGetPlugInManager();
  void* made = nullptr;
  if (plugIns == nullptr ||
      plugIns->createInstance(kOptionsDialogClass, IOptionsDialog::iid, &made) != kResultOk ||
      made == nullptr) {
    return;
  }
  auto* dialog = static_cast<IOptionsDialog*>(made);

  std::vector<IUnknown*> shown;
  bool allEmpty = true;
  // Stays -1 when the requested list is not among the registered ones.
  int index = -1;
  for (int i = 0; i < lists.count(); ++i) {
    auto* registered = static_cast<UserOptionList*>(lists.at(i));
    if (registered == list) {
      index = i;
    }
    shown.push_back(registered->asOptionList());
    allEmpty = allEmpty && registered->countOptions() == 0;
  }
  if (index < 0) {
    // The list is appended for this run alone. With just the main list registered, its index is 1.
    index = static_cast<int>(shown.size());
    shown.push_back(list->asOptionList());
    allEmpty = allEmpty && list->countOptions() == 0;
  }
  if (allEmpty) {
    // The dialog was created before the lists were checked, so it has to be released on this path
    // too.
    dialog->release();
    return;
  }
  if (option != nullptr) {
    // Set before run() so that the dialog finds the selection in the list it opens on.
    list->setLastSelected(option->getName());
  }
  dialog->run(shown.data(), static_cast<int>(shown.size()), index);
  Settings::signalAutoSave();
  dialog->release();
}

void UserOptionManager::saveSettings() {
  if (Attributes* attributes = optionSettings()) {
    options->save(Storage(*attributes->asAttributeList()));
  }
}

void UserOptionManager::loadSettings() {
  if (Attributes* attributes = optionSettings()) {
    options->load(Storage(*attributes->asAttributeList()));
  }
}

// Does nothing when no shared manager was made. The manager itself stays alive, and so do the
// other registered lists; its destructor later clears the shared pointer.
void UserOptionManager::shutDown() {
  if (theManager == nullptr) {
    return;
  }
  theManager->saveSettings();
  theManager->options->removeAllChildren();
}

QEL_TERMINATE_HOOK(userOptionManagerTerminate, 1000) { UserOptionManager::shutDown(); }

}  // namespace QEL
