/*
 * Runs the options page for keyboard shortcuts around an editor obtained from the plug-in manager.
 * reset() creates and observes the editor, apply() commits it and saves the user's key mapping,
 * and close() drops it; in between, the editor's change messages mark the page as modified.
 * Choosing a scheme and importing a file both ask before they replace the mapping. The editor may
 * be null at any time, so the methods that use it check first.
 */
#include "app/options/commandeditoroption.h"

#include <cstring>
#include <string>

#include "app/components/alertbox.h"
#include "app/components/rootcomponent.h"
#include "app/options/shortcutlist.h"
#include "app/options/useroptiontexts.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/messaging/message.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urlwithtitle.h"
#include "qel/commands.h"
#include "qel/desktop.h"
#include "qel/dialogs.h"
#include "qel/filesystem.h"
#include "qel/filetypes.h"
#include "qel/menus.h"
#include "qel/plugins.h"
#include "qel/systemservice.h"

namespace QEL {

namespace {

bool isName(const CommandMsg& msg, const char* name) { return std::strcmp(msg.nameText(), name) == 0; }

// The text with "%(1)" replaced by the argument.
String withArgument(const String& text, const String& argument) {
  std::string result = MutableCString::fromString(text, kEncodingUtf8).str();
  const std::string value = MutableCString::fromString(argument, kEncodingUtf8).str();
  const std::string placeholder = "%(1)";
  // The search goes on behind the inserted value. An argument that itself contains "%(1)" would
  // otherwise be replaced again and again without end.
  for (size_t at = result.find(placeholder); at != std::string::npos;
       at = result.find(placeholder, at + value.size())) {
    result.replace(at, placeholder.size(), value);
  }
  return String(result.c_str(), kEncodingUtf8);
}

// The text + "..." for a menu entry.
String menuTitle(const String& text) {
  String title(text);
  return title.append(String("..."));
}

IFileSelector* createFileSelector() {
  void* made = nullptr;
  IPlugInManager* plugIns = QELGetPlugInManager();
  // A missing plug-in manager and a failed creation both give null, which chooseFile() reports
  // like a cancelled dialog.
  if (plugIns == nullptr || plugIns->createInstance(kFileSelectorClass, IFileSelector::iid, &made) != kResultOk) {
    return nullptr;
  }
  return static_cast<IFileSelector*>(made);
}

// Runs a file selector for the type; true with the chosen file in chosen.
bool chooseFile(Url& chosen, const FileTypeRecord* type, int mode, const String& title, const String* proposed) {
  // This function owns the selector and releases it below, whether or not a file was chosen.
  IFileSelector* selector = createFileSelector();
  if (selector == nullptr) {
    return false;
  }
  if (type != nullptr) {
    selector->addFileType(*type);
  }
  if (proposed != nullptr) {
    selector->setFileName(proposed->object());
  }
  // The chosen file is asked for only after the dialog was confirmed; cancelling gives false.
  const bool done = selector->run(mode, title.object(), 0, 0) && selector->getChosenFile(chosen, 0);
  selector->release();
  return done;
}

}  // namespace

QEL_DEFINE_CLASS(CommandEditorOption, CommandOption, nullptr);

CommandEditorOption::CommandEditorOption() : CommandOption(String("CommandEditorOption")) {
  String title = UserOptionTexts::general();
  title.append(String("\n")).append(UserOptionTexts::keyboardShortcuts());
  setTitle(title);
  setFormName("QEL/CommandEditorOption");
  if (IParameter* scheme = getSchemeParameter()) {
    scheme->setState(IParameter::signalAlways, true);
  }
  Url user;
  IFileSystem* files = QELGetFileSystem();
  // Loads the mapping that an earlier apply() saved. Without such a file the command table stays
  // as it is.
  if (getUserSchemeLocation(user) && files != nullptr && files->fileExists(user)) {
    QELGetCommandTable()->loadCommands(user, ICommandTable::kApplyScheme);
  }
}

// The editor is deliberately not carried over: each page releases its own in dropEditor(), and a
// shared pointer would be released twice.
CommandEditorOption::CommandEditorOption(const CommandEditorOption& other)
    : CommandOption(other), initialCategory(other.initialCategory), initialCommand(other.initialCommand) {}

CommandEditorOption::~CommandEditorOption() { dropEditor(); }

// Takes effect at the next reset(), which selects this command in the new editor; an editor
// already open is not changed.
void CommandEditorOption::setInitialCommand(const MutableCString& category, const MutableCString& name) {
  initialCategory = category;
  initialCommand = name;
}

bool CommandEditorOption::getUserSchemeLocation(Url& location) {
  ISystemService* system = QELGetSystem();
  // The file type may be missing or lack an extension; the file is then named "user.xml".
  const FileTypeRecord* type = QELGetCommandTable()->getKeyMappingFileType();
  if (system == nullptr || !system->getLocation(location, SystemFolder::kAppSettings)) {
    return false;
  }
  String name("user.");
  name.append(String(type != nullptr && type->extension != nullptr ? type->extension : "xml"));
  location.descend(name, IUrlBase::kFile);
  return true;
}

bool CommandEditorOption::saveUserScheme() {
  Url user;
  // Nothing is written when the location cannot be found; the result is then false.
  return getUserSchemeLocation(user) && QELGetCommandTable()->saveKeyMapping(user);
}

String CommandEditorOption::keyboardShortcutsTitle() {
  String title = RootComponent::instance().getTitleOrName();
  return title.append(String(" ")).append(UserOptionTexts::keyboardShortcuts());
}

bool CommandEditorOption::writeShortcutsHtml(const Url& location, ICommandCollection* commands) {
  // The collection travels to the HTML writer inside a Variant, and the ShortcutList on the stack
  // lays it out for this one call.
  Variant data;
  data.setObject(commands, false);
  ShortcutList list;
  return writeHtmlFile(location, keyboardShortcutsTitle(), data, list);
}

bool CommandEditorOption::updateShortcutsHtml(const Url& location, ICommandCollection* commands) {
  Variant data;
  data.setObject(commands, false);
  ShortcutList list;
  return updateHtmlFile(location, keyboardShortcutsTitle(), data, list);
}

// Called from reset(), close() and the destructor, in any order and repeatedly; the null check
// makes further calls do nothing.
void CommandEditorOption::dropEditor() {
  if (editor == nullptr) {
    return;
  }
  ISubject* subject = nullptr;
  if (queryInterfaceOf(editor, &subject) == kResultOk && subject != nullptr) {
    // The page stops observing before it lets go of the editor. Someone else may still hold the
    // editor, and it would otherwise go on notifying a page that may be gone.
    subject->removeObserver(asObserver());
    subject->release();
  }
  editor->release();
  editor = nullptr;
}

void CommandEditorOption::showSchemeInForce() {
  IParameter* scheme = getSchemeParameter();
  if (scheme == nullptr) {
    return;
  }
  Variant first;
  first.setInt(0);
  // Falls back to the first entry, which stays selected when the command table has no scheme name
  // to give. Both calls pass false for update because paramChanged() itself comes here to undo a
  // selection.
  scheme->setValue(first, false);
  const String inForce = String::takeOver(QELGetCommandTable()->createSchemeName(0));
  if (!inForce.isEmpty()) {
    scheme->fromString(inForce, false);
  }
}

void CommandEditorOption::reset() {
  // An editor left from an earlier reset() goes first, so the page never holds two.
  dropEditor();
  void* made = nullptr;
  // If the editor cannot be created, it stays null and the page still resets the rest.
  if (QELGetPlugInManager()->createInstance(kKeyMappingEditorClass, IKeyMappingEditor::iid, &made) == kResultOk) {
    editor = static_cast<IKeyMappingEditor*>(made);
    CommandDescription selected;
    selected.category = initialCategory.str();
    selected.name = initialCommand.str();
    // The command is selected before the page starts observing, so nothing the editor signals here
    // can mark the page as modified.
    editor->selectCommand(selected);
    ISubject* subject = nullptr;
    if (queryInterfaceOf(editor, &subject) == kResultOk && subject != nullptr) {
      subject->addObserver(asObserver());
      // Gives back only the reference the query added; the one in editor stays until dropEditor().
      subject->release();
    }
  }
  showSchemeInForce();
  UserOption::reset();
}

void CommandEditorOption::close() { dropEditor(); }

bool CommandEditorOption::apply() {
  if (editor != nullptr) {
    // The editor's changes are committed first, since saveUserScheme() writes what the command
    // table holds.
    editor->commit();
    saveUserScheme();
  }
  return UserOption::apply();
}

void CommandEditorOption::notify(ISubject* subject, IMessage* message) {
  // The subject may be another interface of the editor with a different address, so identity is
  // tested with isSameObject() instead of comparing pointers. Everything else goes to the base
  // class.
  if (message != nullptr && editor != nullptr && subject != nullptr && isMessageID(*message, Ids::changed) &&
      isSameObject(subject, editor)) {
    modified = true;
    signalChanged();
    return;
  }
  CommandOption::notify(subject, message);
}

// True only when the user agreed and the editor loaded the mapping. No editor, a refusal and a
// failed load all give false, which paramChanged() uses to undo the selection.
bool CommandEditorOption::askRevert(const Url& location, const String& schemeName) {
  if (editor == nullptr) {
    return false;
  }
  const String question = withArgument(UserOptionTexts::revertQuestion(), schemeName);
  if (askAlertQuestion(question, AlertKind::kYesNo) != AlertResult::kYes) {
    return false;
  }
  return editor->loadMapping(location);
}

bool CommandEditorOption::paramChanged(IParameter* parameter) {
  if (parameter == nullptr || parameter->getTag() != kSchemeTag) {
    return false;
  }
  UrlWithTitle* item = getSchemeAt(getSelectedScheme());
  // By now the parameter already shows the new choice. If the mapping was not loaded, it is set
  // back to the scheme really in force.
  if (item == nullptr || !askRevert(*item, item->getTitle())) {
    showSchemeInForce();
  }
  return true;
}

IObjectNode* CommandEditorOption::findChild(const String& name) const {
  // The node is returned without a reference of its own, so it is valid only until dropEditor()
  // releases the editor.
  if (name == String("CommandEditor")) {
    IObjectNode* node = nullptr;
    if (editor != nullptr && queryInterfaceOf(editor, &node) == kResultOk && node != nullptr) {
      node->release();  // the editor keeps itself
    }
    return node;
  }
  return CommandOption::findChild(name);
}

void CommandEditorOption::extendMenu(IMenu* menu) {
  if (menu == nullptr) {
    return;
  }
  menu->addSeparator();
  // The titles are kept in locals so that their text objects stay alive while the items are added.
  const String importTitle = menuTitle(UserOptionTexts::importText());
  const String exportTitle = menuTitle(UserOptionTexts::exportText());
  const String exportTextTitle = menuTitle(UserOptionTexts::exportAsText());
  // Category and names must match those tested in interpretCommand(), or the entries would not
  // reach their actions.
  menu->addCommandItem(importTitle.object(), kCommandCategory, "Import", asCommandHandler());
  menu->addCommandItem(exportTitle.object(), kCommandCategory, "Export", asCommandHandler());
  menu->addCommandItem(exportTextTitle.object(), kCommandCategory, "Export Text", asCommandHandler());
}

bool CommandEditorOption::runImport() {
  Url chosen;
  // Cancelling still returns true: the command was recognised, and false would report it as not
  // handled. The two exports do the same.
  if (!chooseFile(chosen, QELGetCommandTable()->getKeyMappingFileType(), IFileSelector::kOpen,
                  UserOptionTexts::importText(), nullptr)) {
    return true;
  }
  String name;
  chosen.getName(name, false);
  // A mapping the editor loads marks the page through the editor's "changed".
  askRevert(chosen, name);
  return true;
}

bool CommandEditorOption::runExport() {
  // The application's title is offered as the file name.
  const String proposed = RootComponent::instance().getTitleOrName();
  Url chosen;
  if (chooseFile(chosen, QELGetCommandTable()->getKeyMappingFileType(), IFileSelector::kSave,
                 UserOptionTexts::exportText(), &proposed) &&
      editor != nullptr) {
    editor->exportMapping(chosen);
  }
  return true;
}

bool CommandEditorOption::runExportText() {
  const String proposed = keyboardShortcutsTitle();
  const FileTypeRecord* html = QELGetFileTypeRegistry()->getFileTypeOfKind(FileTypeKind::kHtml);
  Url chosen;
  if (!chooseFile(chosen, html, IFileSelector::kSave, UserOptionTexts::exportAsText(), &proposed) ||
      editor == nullptr) {
    return true;
  }
  // Lists the commands the editor holds, and opens the page in the system shell only after it was
  // written.
  if (writeShortcutsHtml(chosen, editor->getCommands())) {
    if (ISystemShell* shell = QELGetSystemShell()) {
      shell->openUrl(chosen, 0);
    }
  }
  return true;
}

bool CommandEditorOption::interpretCommand(const CommandMsg& msg) {
  if (std::strcmp(msg.categoryText(), kCommandCategory) == 0) {
    const bool known = isName(msg, "Import") || isName(msg, "Export") || isName(msg, "Export Text");
    // A check-only request is answered before any action, since running one would open a file
    // dialog. Unknown names in this category fall through to the base class.
    if (known && msg.isCheckOnly()) {
      return true;
    }
    if (isName(msg, "Import")) {
      return runImport();
    }
    if (isName(msg, "Export")) {
      return runExport();
    }
    if (isName(msg, "Export Text")) {
      return runExportText();
    }
  }
  return CommandOption::interpretCommand(msg);
}

}  // namespace QEL
