// CommandEditorOption: the page that embeds the command table's key
// mapping editor. It keeps the user's own mapping file, imports and exports
// mapping files, and exports the shortcuts as an HTML list.
#pragma once

#include "app/options/commandoption.h"

namespace QEL {

class IKeyMappingEditor;
class ICommandCollection;

class CommandEditorOption : public CommandOption {
  QEL_DECLARE_CLASS(CommandEditorOption)
 public:
  static constexpr const char* kCommandCategory = "Commands";

  // Loads the user's mapping file when there is one.
  CommandEditorOption();
  // The copy keeps the command to select, but has no editor.
  CommandEditorOption(const CommandEditorOption& other);

  Object* clone() const override { return new CommandEditorOption(*this); }

  // The command selected when the editor opens.
  void setInitialCommand(const MutableCString& category, const MutableCString& name);

  // Shown: a new editor on the command to select, the selector showing the
  // scheme in force.
  void reset() override;
  void close() override;
  // Commits the edits and saves them to the user's mapping file.
  bool apply() override;

  // "changed" of the editor marks the page modified.
  void notify(ISubject* subject, IMessage* message) override;
  // A scheme picked in the selector is loaded into the editor once the user
  // agrees to revert to it.
  bool paramChanged(IParameter* parameter) override;
  // "CommandEditor": the editor's node, when it has one.
  IObjectNode* findChild(const String& name) const override;
  // "Import...", "Export..." and "Export as Text..." after a separator.
  void extendMenu(IMenu* menu) override;

  // "Commands": "Import", "Export" and "Export Text"; the rest goes to the children.
  bool interpretCommand(const CommandMsg& msg) override;

  IKeyMappingEditor* getEditor() const { return editor; }

  // The user's own mapping file: "user.<mapping extension>" in the
  // application's settings folder.
  static bool getUserSchemeLocation(Url& location);
  static bool saveUserScheme();
  // The application's title + " " + "Keyboard Shortcuts".
  static String keyboardShortcutsTitle();
  // Writes the list of shortcuts as an HTML file.
  static bool writeShortcutsHtml(const Url& location, ICommandCollection* commands);
  // The same, leaving a file that already holds that list untouched.
  static bool updateShortcutsHtml(const Url& location, ICommandCollection* commands);

 protected:
  ~CommandEditorOption() override;

 private:
  void dropEditor();
  void showSchemeInForce();
  // Asks whether to revert to the scheme; on yes the editor loads it.
  bool askRevert(const Url& location, const String& schemeName);
  bool runImport();
  bool runExport();
  bool runExportText();

  IKeyMappingEditor* editor = nullptr;
  MutableCString initialCategory;
  MutableCString initialCommand;
};

}  // namespace QEL
