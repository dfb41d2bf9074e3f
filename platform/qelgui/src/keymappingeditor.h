// The key-mapping editor: a copy of the command table's commands and keys
// that the user edits and commits. Its collection interfaces list the
// edited copy for shortcut exports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commandfile.h"
#include "qel/commands.h"
#include "qel/observer.h"
#include "qel/refcountedobject.h"

namespace QEL {

// Edits go into edited_, and categories_ is the view of it that the ICommandCollection methods
// hand out. The selection is held by name beside them and decides which command setKeyOfSelection
// changes. The usual path is create, then selectCommand, then run, which commits by itself when
// the dialog is accepted.
class KeyMappingEditor;

class KeyMappingEditor final : public RefCountedObject<IKeyMappingEditor>, public ISubject, public ICommandCollection {
  using Base = RefCountedObject<IKeyMappingEditor>;

 public:
  static KeyMappingEditor* create() { return new KeyMappingEditor(); }

  tresult queryInterface(const UID& requested, void** obj) override { return Base::queryInterface(requested, obj); }
  uint32_t retain() override { return Base::retain(); }
  uint32_t release() override { return Base::release(); }

  // IKeyMappingEditor
  tresult run() override;
  void selectCommand(const CommandDescription& command) override;
  void commit() override;
  bool loadMapping(const IUrlBase& location) override;
  bool exportMapping(const IUrlBase& location) override;
  // The editor is its own collection, and no reference is added for the caller.
  ICommandCollection* getCommands() override { return this; }
  bool setKeyOfSelection(const KeyEvent& key) override;

  // ISubject: observers live in the signal handler.
  void addObserver(IObserver* observer) override;
  void removeObserver(IObserver* observer) override;
  void signal(IMessage* message) override;
  void deferSignal(IMessage* message) override;

  // ICommandCollection
  int countCategories() const override { return static_cast<int>(categories_.size()); }
  ICommandCategory* getCategory(int index) override;

  const std::string& selectedCategory() const { return selectedCategory_; }
  const std::string& selectedName() const { return selectedName_; }

 private:
  class Item;
  class Category;

  KeyMappingEditor();
  ~KeyMappingEditor() override;

  void* otherInterface(const UID& requested) override;
  void rebuildCollection();
  void signalChanged();
  CommandFileEntry* findEntry(const std::string& category, const std::string& name);

  // Every change to the commands has to be followed by rebuildCollection, because the items hold
  // copies of the entries.
  CommandFile edited_;
  // One reference is held to each category, released on a rebuild and in the destructor.
  std::vector<Category*> categories_;
  // Both names empty means that no command is selected.
  std::string selectedCategory_;
  std::string selectedName_;
};

}  // namespace QEL
