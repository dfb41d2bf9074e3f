/*
 * Lets the user change keys on a working copy, edited_, which reaches the command table only
 * through commit. Loading a file or setting a key changes edited_, rebuilds the Category and Item
 * objects from it and then signals "changed", in that order, so that observers find the new list.
 * A key given to one command is taken from the others. The run method hands the editor to the
 * presenter and ends either in commit or in a fresh copy of the table.
 */
#include "keymappingeditor.h"

#include <algorithm>

#include "commandtable.h"
#include "guitext.h"
#include "namedmessage.h"
#include "qel/menus.h"
#include "qel/presenter.h"
#include "qel/sharedptr.h"
#include "qel/system.h"

namespace QEL {

// One edited command, as the collection lists it.
class KeyMappingEditor::Item final : public RefCountedObject<ICommandItem>, public ICommandKeyList {
  using Base = RefCountedObject<ICommandItem>;

 public:
  explicit Item(const CommandFileEntry& entry) : entry_(entry) {}

  tresult queryInterface(const UID& requested, void** obj) override { return Base::queryInterface(requested, obj); }
  uint32_t retain() override { return Base::retain(); }
  uint32_t release() override { return Base::release(); }

  // The display name is the title, or the plain name when there is no title. It is made on the
  // first call and kept, which is why the member is mutable; the destructor gives it back.
  void getDescription(CommandDescription& description) const override {
    if (displayName_ == nullptr) {
      displayName_ = makeString(entry_.title.empty() ? entry_.name : entry_.title);
    }
    description.category = entry_.category.c_str();
    description.name = entry_.name.c_str();
    description.arguments = entry_.arguments.c_str();
    description.displayCategory = nullptr;
    description.displayName = displayName_;
    description.englishName = entry_.name.c_str();
    description.flags = entry_.flags;
  }
  ICommandKeyList* getKeys() override { return this; }
  int countKeys() const override { return static_cast<int>(entry_.keys.size()); }
  // An index out of range leaves key untouched and answers false.
  bool getKey(KeyEvent& key, int index) const override {
    if (index < 0 || static_cast<size_t>(index) >= entry_.keys.size()) {
      return false;
    }
    key = entry_.keys[static_cast<size_t>(index)];
    return true;
  }

 private:
  ~Item() override {
    if (displayName_ != nullptr) {
      displayName_->release();
    }
  }
  void* otherInterface(const UID& requested) override {
    return requested == ICommandKeyList::iid ? static_cast<ICommandKeyList*>(this) : nullptr;
  }

  const CommandFileEntry entry_;  // a copy: the editor rebuilds its list on every edit
  mutable IStringObject* displayName_ = nullptr;
};

// One category of the list, owning a reference to each of its items and to its name.
class KeyMappingEditor::Category final : public RefCountedObject<ICommandCategory> {
 public:
  explicit Category(const std::string& title) : name_(makeString(title)) {}

  IStringObject* getName() const override { return name_; }
  int countCommands() const override { return static_cast<int>(items_.size()); }
  // The item comes without an added reference: it lives as long as the category unless the caller
  // retains it.
  ICommandItem* getCommand(int index) override {
    return index >= 0 && static_cast<size_t>(index) < items_.size() ? items_[static_cast<size_t>(index)] : nullptr;
  }
  // Takes over the reference the item was created with, so the caller must not release it.
  void add(Item* item) { items_.push_back(item); }

 private:
  ~Category() override {
    for (Item* item : items_) {
      item->release();
    }
    if (name_ != nullptr) {
      name_->release();
    }
  }

  IStringObject* name_;
  std::vector<Item*> items_;
};

KeyMappingEditor::KeyMappingEditor() : edited_(CommandTable::instance().snapshot()) { rebuildCollection(); }

KeyMappingEditor::~KeyMappingEditor() {
  // Observers are registered in the signal handler under this object's address, so the entry has
  // to go before the address becomes invalid.
  QELGetSignalHandler()->forgetSubject(this);
  for (Category* category : categories_) {
    category->release();
  }
}

void* KeyMappingEditor::otherInterface(const UID& requested) {
  if (requested == ISubject::iid) {
    return static_cast<ISubject*>(this);
  }
  if (requested == ICommandCollection::iid) {
    return static_cast<ICommandCollection*>(this);
  }
  return nullptr;
}

// Builds the list anew from edited_. The old categories are released first, so a pointer obtained
// from getCategory before this call is good only if its holder retained it.
void KeyMappingEditor::rebuildCollection() {
  for (Category* category : categories_) {
    category->release();
  }
  categories_.clear();
  // Runs parallel to categories_: the name at an index belongs to the category at that index.
  // Entries of File, Edit, File make two categories, and the third entry finds index 0 and joins
  // the first. Categories thus keep the order in which they first appear.
  std::vector<std::string> names;
  for (const CommandFileEntry& entry : edited_.commands) {
    auto found = std::find(names.begin(), names.end(), entry.category);
    if (found == names.end()) {
      names.push_back(entry.category);
      // The title comes from the first entry of the category; titles of later entries are not
      // looked at.
      categories_.push_back(new Category(entry.categoryTitle.empty() ? entry.category : entry.categoryTitle));
      // The push_back may have moved the strings and left the iterator invalid, so it is taken
      // again.
      found = names.end() - 1;
    }
    categories_[static_cast<size_t>(found - names.begin())]->add(new Item(entry));
  }
}

ICommandCategory* KeyMappingEditor::getCategory(int index) {
  return index >= 0 && static_cast<size_t>(index) < categories_.size() ? categories_[static_cast<size_t>(index)]
                                                                         : nullptr;
}

// The pointer leads into edited_.commands and is good until that vector grows or is replaced. Both
// texts must match exactly, including case.
CommandFileEntry* KeyMappingEditor::findEntry(const std::string& category, const std::string& name) {
  for (CommandFileEntry& entry : edited_.commands) {
    if (entry.category == category && entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

tresult KeyMappingEditor::run() {
  // A presenter with windows runs the loop while the editor is shown, and
  // whoever opened it may let go of it meanwhile: the editor keeps itself
  // until its answer has been taken.
  const SharedPtr<KeyMappingEditor> keep(this);
  PresenterRequest request;
  request.kind = PresenterRequest::kDialog;
  request.name = "KeyMappingEditor";
  request.title = "Keyboard Shortcuts";
  // The presenter opens the editor on the selected command.
  const std::string selection =
      selectedCategory_.empty() && selectedName_.empty() ? std::string() : selectedCategory_ + "/" + selectedName_;
  // The request points into selection, which therefore has to live until the presenter returns. A
  // selected Save in File reads "File/Save"; with nothing selected the text is empty.
  request.text = selection.c_str();
  // The presenter edits through the editor itself.
  IUnknown* const shown[] = {static_cast<IKeyMappingEditor*>(this)};
  request.objects = shown;
  request.objectCount = 1;
  if (QELGetPresenter()->run(request) != DialogResult::kOkay) {
    // Cancelled: what was edited is dropped, so a later run or commit
    // starts again from the keys in force.
    edited_ = CommandTable::instance().snapshot();
    rebuildCollection();
    signalChanged();
    return kResultFalse;
  }
  commit();
  return kResultOk;
}

// Only the names are kept, not an entry, so the selection outlasts rebuilds and may name a command
// that is not in the list. Null counts as empty.
void KeyMappingEditor::selectCommand(const CommandDescription& command) {
  selectedCategory_ = command.category != nullptr ? command.category : "";
  selectedName_ = command.name != nullptr ? command.name : "";
}

// Writes the edited keys into the command table. Commands of the table that edited_ does not list
// are left as they are.
void KeyMappingEditor::commit() {
  CommandTable& table = CommandTable::instance();
  // All old keys go before the first new one is added. If a key moves from Save to Export, it is
  // then no longer held by Save when Export gets it, whichever of the two comes first in the list.
  for (const CommandFileEntry& entry : edited_.commands) {
    table.removeKeys(entry.category.c_str(), entry.name.c_str());
  }
  for (const CommandFileEntry& entry : edited_.commands) {
    for (const KeyEvent& key : entry.keys) {
      table.addKey(entry.category.c_str(), entry.name.c_str(), key);
    }
  }
  // The menus show the keys: they are shown again, with the new ones.
  IWindowManager* windows = QELGetWindowManager();
  if (IMenuBar* menus = windows != nullptr ? windows->getMenuBar() : nullptr) {
    windows->setMenuBar(menus);
  }
}

// When the file cannot be read, the edited keys stay as they were and nothing is signalled.
// Otherwise the result is still only an edit, which takes effect with commit.
bool KeyMappingEditor::loadMapping(const IUrlBase& location) {
  CommandFile file;
  if (!readCommandFile(file, location)) {
    return false;
  }
  // The file's keys replace every edited key; its commands that the table
  // does not list are kept, so that no mapping of the file is lost.
  for (CommandFileEntry& entry : edited_.commands) {
    entry.keys.clear();
  }
  for (const CommandFileEntry& loaded : file.commands) {
    CommandFileEntry* entry = findEntry(loaded.category, loaded.name);
    if (entry == nullptr) {
      edited_.commands.push_back(CommandFileEntry{loaded.category, loaded.name, {}, {}, {}, 0, {}});
      // Growing the vector may move its entries, so the pointer is taken after the push_back.
      entry = &edited_.commands.back();
    }
    // Each key is first taken from every command, this one included, and then added. A key listed
    // twice for one command is thus kept once, and if the file gives it to two commands, the later
    // one has it.
    for (const KeyEvent& key : loaded.keys) {
      for (CommandFileEntry& other : edited_.commands) {
        other.keys.erase(std::remove(other.keys.begin(), other.keys.end(), key), other.keys.end());
      }
      entry->keys.push_back(key);
    }
  }
  edited_.name = file.name;
  rebuildCollection();
  signalChanged();
  return true;
}

// Writes the working copy, so edits that are not committed yet are exported too.
bool KeyMappingEditor::exportMapping(const IUrlBase& location) { return writeCommandFile(location, edited_); }

// The key becomes the only key of the selected command, whatever keys it had before. False, with
// nothing changed or signalled, when the selection names no command in the list.
bool KeyMappingEditor::setKeyOfSelection(const KeyEvent& key) {
  CommandFileEntry* entry = findEntry(selectedCategory_, selectedName_);
  if (entry == nullptr) {
    return false;
  }
  for (CommandFileEntry& other : edited_.commands) {
    other.keys.erase(std::remove(other.keys.begin(), other.keys.end(), key), other.keys.end());
  }
  entry->keys.assign(1, key);
  rebuildCollection();
  signalChanged();
  return true;
}

void KeyMappingEditor::signalChanged() {
  // adopt takes over the reference from create, so the message is released when this method ends.
  const auto message = SharedPtr<NamedMessage>::adopt(NamedMessage::create("changed"));
  QELGetSignalHandler()->signal(this, message.get());
}

void KeyMappingEditor::addObserver(IObserver* observer) { QELGetSignalHandler()->addObserver(this, observer); }
void KeyMappingEditor::removeObserver(IObserver* observer) { QELGetSignalHandler()->removeObserver(this, observer); }
void KeyMappingEditor::signal(IMessage* message) { QELGetSignalHandler()->signal(this, message); }
void KeyMappingEditor::deferSignal(IMessage* message) { QELGetSignalHandler()->deferSignal(this, message); }

}  // namespace QEL
