// The application's command table and its handlers, quitting, restarting,
// the about box and the licence notices.
#include <cstring>

#include "app/application/application.h"
#include "app/application/applicationtexts.h"
#include "app/application/dialogcontinuation.h"
#include "app/application/dialogsupport.h"
#include "app/commands/staticcommandlist.h"
#include "app/components/alertbox.h"
#include "app/components/rootcomponent.h"
#include "app/debug/scriptingmanager.h"
#include "app/options/commandeditoroption.h"
#include "app/options/useroptionmanager.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/files/file.h"
#include "foundation/files/textfile.h"
#include "foundation/object/attributelist.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urliterator.h"
#include "qel/asyncoperation.h"
#include "qel/desktop.h"
#include "qel/filetypes.h"
#include "qel/gui.h"
#include "qel/plugins.h"
#include "qel/systemservice.h"
#include "qel/theme.h"

namespace QEL {

namespace {

// The rows tie a category and a command name to a handler. getCommandTable hands out a bare
// pointer without a count, so the row of nulls has to stay last to mark the end. The last real row
// also names the arguments that onKeyboardShortcutsCommand reads from the invoker.
const CommandTableRow<Application> kApplicationCommands[] = {
    {"File", "Quit", &Application::onQuitCommand, 0, 0, nullptr},
    {"Help", "About", &Application::onAboutCommand, 0, 0, nullptr},
    {"Help", "Contents", &Application::onHelpCommand, 0, 1, nullptr},
    {"Help", "Context Help", &Application::onHelpCommand, 0, 1, nullptr},
    {"Help", "Keyboard Shortcuts", &Application::onShowShortcutsCommand, 0, 0, nullptr},
    {"Help", "Website", &Application::onWebsiteCommand, 0, 0, nullptr},
    {"Help", "Open Settings Folder", &Application::onOpenSettingsFolderCommand, 0, 0, nullptr},
    {"Application", "Options", &Application::onOptionsCommand, 0, 0, nullptr},
    {"Navigation", "Back", &Application::onBackCommand, 0, 0, nullptr},
    {"Application", "Keyboard Shortcuts", &Application::onKeyboardShortcutsCommand, 0, 0,
     "InitialCategory,InitialCommand"},
    {nullptr, nullptr, nullptr, 0, 0, nullptr},
};

// Exists only for its initializer, which registers the table during static initialization; nothing
// reads the value, hence maybe_unused.
[[maybe_unused]] const bool commandsListed = [] {
  StaticCommandList::instance().addTable(kApplicationCommands);
  return true;
}();

constexpr const char* kAboutForm = "AboutApplication";
constexpr const char* kCommandSchemePage = "CommandSchemeOption";
constexpr const char* kCommandEditorPage = "CommandEditorOption";

// Only one about box at a time.
bool aboutShown = false;

// The comparison is exact, so "file" is not "File".
bool isCategory(const CommandMsg& msg, const char* category) { return std::strcmp(msg.categoryText(), category) == 0; }

// Told without waiting: the command may come from a menu the toolkit is
// still handling.
void tellCannotOpen(const String& what) {
  IAlertBox* box = createAlertBox();
  if (box == nullptr) {
    return;
  }
  // The name is put into the text first and text variables are expanded afterwards, over the whole
  // message.
  box->setMessage(expandTextVariables(formatText(ApplicationTexts::cannotOpen.getText(), what)).object(),
                  AlertKind::kError);
  // Nobody waits for the answer, so the running operation is given back at once, and the box after
  // it.
  if (IAsyncOperationBase* shown = box->runAsync()) {
    shown->release();
  }
  box->release();
}

// A desktop that opens nothing is said so, naming what was asked for.
bool openInShell(const Url& location) {
  ISystemShell* shell = QELGetSystemShell();
  if (shell != nullptr && shell->openUrl(location, 0)) {
    return true;
  }
  char path[4096] = "";
  // Shows the location as a plain file path where it has one that fits the buffer, otherwise the
  // path part of the URL.
  tellCannotOpen(location.toPosixPath(path, static_cast<int>(sizeof path)) ? String(path, kEncodingUtf8)
                                                                            : location.getPath());
  return false;
}

// The caller gets one reference and must release it. Null means there is no plug-in manager or the
// editor class could not be created.
IKeyMappingEditor* createKeyMappingEditor() {
  IPlugInManager* manager = QELGetPlugInManager();
  void* editor = nullptr;
  if (manager == nullptr ||
      manager->createInstance(kKeyMappingEditorClass, IKeyMappingEditor::iid, &editor) != kResultOk) {
    return nullptr;
  }
  return static_cast<IKeyMappingEditor*>(editor);
}

// Without a desktop there is nobody to object, so the answer is true.
bool desktopMayClose() {
  IDesktop* desktop = QELGetDesktop();
  return desktop == nullptr || desktop->mayClose();
}

// Reduces the operation's result to an alert answer. A float is cut to its whole part; a result of
// any other type counts as cancel, so a restart needs an explicit yes.
int answerOf(IAsyncOperation& operation) {
  Variant result;
  operation.getResult(result);
  switch (result.valueType()) {
    case VariantRecord::kInt:
      return static_cast<int>(result.intValue);
    case VariantRecord::kFloat:
      return static_cast<int>(result.floatValue);
    default:
      // No answer at all is no "yes".
      return AlertResult::kCancel;
  }
}

// Only a real number counts: 1 and 0.5 are true, while a string "1" is false and leads
// onRequestRestart to ask first.
bool isNonZeroNumber(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kInt:
      return value.intValue != 0;
    case VariantRecord::kFloat:
      return value.floatValue != 0.0;
    default:
      return false;
  }
}

}  // namespace

const CommandTableRow<Application>* Application::getCommandTable() { return kApplicationCommands; }

// The flag belongs to this source file and not to the object, so every Application object gives
// the same answer.
bool Application::isAboutShown() const { return aboutShown; }

bool Application::checkCommandCategory(const CommandMsg& msg) {
  for (const char* category : {"File", "Help", "Application", "Navigation"}) {
    if (isCategory(msg, category)) {
      return true;
    }
  }
  // Other categories are worth sending here only when a child might take them: without children,
  // "Edit" is turned down at once.
  return countChildren() > 0;
}

bool Application::interpretCommand(const CommandMsg& msg) {
  // The application's own rows win over the children; the base class sees the command only when
  // the table answers false.
  if (interpretCommandTable(*this, kApplicationCommands, msg)) {
    return true;
  }
  return Component::interpretCommand(msg);
}

bool Application::onQuitCommand(const CommandMsg& msg) {
  if (msg.isCheckOnly()) {
    return true;
  }
  // The result of quit is dropped on purpose of the return value: true says the command was
  // handled, even when a component refused the quit.
  quit();
  return true;
}

bool Application::onAboutCommand(const CommandMsg& msg) {
  if (!msg.isCheckOnly()) {
    showAbout();
  }
  return true;
}

bool Application::onOpenSettingsFolderCommand(const CommandMsg& msg) {
  if (msg.isCheckOnly()) {
    return true;
  }
  Url folder;
  ISystemService* system = QELGetSystem();
  if (system != nullptr && system->getLocation(folder, SystemFolder::kAppSettings)) {
    openInShell(folder);
  }
  return true;
}

bool Application::onOptionsCommand(const CommandMsg& msg) {
  // Without a page the dialog never opens: the menu must not offer it.
  UserOptionManager& options = UserOptionManager::instance();
  if (!options.hasOptions()) {
    return false;
  }
  if (!msg.isCheckOnly()) {
    // No list and no page are named here, unlike in onKeyboardShortcutsCommand, which asks for one
    // page.
    options.runDialog(nullptr, nullptr);
  }
  return true;
}

bool Application::onKeyboardShortcutsCommand(const CommandMsg& msg) {
  UserOptionManager& options = UserOptionManager::instance();
  // Where a command scheme page exists this command is refused, for a check as well.
  // onShowShortcutsCommand makes the same test and then shows a help topic instead of writing a
  // list.
  if (options.findOption(String(kCommandSchemePage)) != nullptr) {
    return false;
  }
  if (msg.isCheckOnly()) {
    return true;
  }
  String category;
  String command;
  IAttributeList* arguments = nullptr;
  // The arguments are optional. An invoker without an attribute list, or one lacking these names,
  // leaves both strings empty and the editor opens without a selection.
  if (msg.invoker != nullptr && queryInterfaceOf(msg.invoker, &arguments) == kResultOk) {
    getStringArgument(arguments, "InitialCategory", category);
    getStringArgument(arguments, "InitialCommand", command);
    arguments->release();
  }
  // A selection needs both halves: category "File" without a command name selects nothing.
  const bool selects = !category.isEmpty() && !command.isEmpty();
  const MutableCString categoryText = MutableCString::fromString(category, kEncodingUtf8);
  const MutableCString commandText = MutableCString::fromString(command, kEncodingUtf8);

  UserOptionList* list = nullptr;
  // findOption also reports the list that holds the page, since runDialog takes both.
  if (IUserOption* page = options.findOption(String(kCommandEditorPage), &list)) {
    auto* editorPage = castObject<CommandEditorOption>(page);
    // A page of another class under this name gives null from the cast; its dialog still opens,
    // only without a selection.
    if (editorPage != nullptr && selects) {
      editorPage->setInitialCommand(categoryText, commandText);
    }
    options.runDialog(list, page);
    if (editorPage != nullptr) {
      // Takes the selection back once runDialog returns, so that it does not linger in the page
      // for a later opening from the options.
      editorPage->setInitialCommand(MutableCString(), MutableCString());
    }
    return true;
  }
  // Without an editor page the key mapping editor runs by itself. Its changes are saved as the
  // user's scheme only when run reports kResultOk.
  if (IKeyMappingEditor* editor = createKeyMappingEditor()) {
    if (selects) {
      CommandDescription selection;
      selection.category = categoryText.str();
      selection.name = commandText.str();
      editor->selectCommand(selection);
    }
    if (editor->run() == kResultOk) {
      CommandEditorOption::saveUserScheme();
    }
    editor->release();
  }
  return true;
}

bool Application::onShowShortcutsCommand(const CommandMsg& msg) {
  if (msg.isCheckOnly()) {
    return true;
  }
  // With a command scheme page the shortcuts are explained by the help topic and no file is
  // written.
  if (UserOptionManager::instance().findOption(String(kCommandSchemePage)) != nullptr) {
    if (IHelpManager* help = QELGetHelpManager()) {
      help->showTopic("Keyboard Shortcuts");
    }
    return true;
  }
  Url file;
  ISystemService* system = QELGetSystem();
  IFileTypeRegistry* types = QELGetFileTypeRegistry();
  const FileTypeRecord* html = types != nullptr ? types->getFileTypeOfKind(FileTypeKind::kHtml) : nullptr;
  if (system == nullptr || !system->getLocation(file, SystemFolder::kUserContent)) {
    return true;
  }
  String name = CommandEditorOption::keyboardShortcutsTitle();
  // The extension comes from the registered HTML file type, or is "html" when there is none: a
  // title "Shortcuts" then gives "Shortcuts.html".
  name.append(String(".")).append(String(html != nullptr && html->extension != nullptr ? html->extension : "html"));
  file.descend(name, IUrlBase::kFile);
  // The editor is created only for its list of commands and is never run. The file is rewritten
  // from that list on each request, and opened only if the update succeeded.
  if (IKeyMappingEditor* editor = createKeyMappingEditor()) {
    if (CommandEditorOption::updateShortcutsHtml(file, editor->getCommands())) {
      openInShell(file);
    } else {
      char path[4096] = "";
      tellCannotOpen(file.toPosixPath(path, static_cast<int>(sizeof path)) ? String(path, kEncodingUtf8) : name);
    }
    editor->release();
  }
  return true;
}

bool Application::onWebsiteCommand(const CommandMsg& msg) {
  if (msg.isCheckOnly()) {
    return true;
  }
  ISystemShell* shell = QELGetSystemShell();
  // An application without a website does nothing. With one, a missing shell counts as a failed
  // opening and is reported the same way.
  if (!website.isEmpty() &&
      (shell == nullptr || !shell->openLocation(MutableCString::fromString(website, kEncodingUtf8).str(), 0))) {
    tellCannotOpen(website);
  }
  return true;
}

bool Application::onHelpCommand(const CommandMsg& msg) {
  if (msg.isCheckOnly()) {
    return true;
  }
  IHelpManager* help = QELGetHelpManager();
  if (help == nullptr) {
    return true;
  }
  // Two table rows share this handler, so the command's name decides what to show.
  if (std::strcmp(msg.nameText(), "Context Help") == 0) {
    help->showContextHelp(nullptr);
  } else if (std::strcmp(msg.nameText(), "Contents") == 0) {
    help->showTopic("Contents");
  }
  return true;
}

// Refuses a check and a real request alike, so this row alone never makes Back available.
bool Application::onBackCommand(const CommandMsg&) { return false; }

bool Application::quit() {
  IGUI* gui = QELGetGUI();
  // Only a loop that is ending already makes this quit done. An open modal
  // run does not: the quit goes on and ends it (the loop's quit cancels
  // every modal run), rather than answering that it quit when it did not.
  if (gui != nullptr && gui->isQuitting(IGUI::kLoopEnding)) {
    return true;
  }
  // The desktop is offered the command first. If it takes it, the answer is true although no
  // component was asked, nothing was saved here and the loop still runs, so callers must not read
  // true as "the loop is ending".
  if (IDesktop* desktop = QELGetDesktop()) {
    CommandMsg quitCommand;
    quitCommand.category = "File";
    quitCommand.name = "Quit";
    if (desktop->offerCommand(this, quitCommand)) {
      return true;
    }
  }
  // Set before the components are asked, so that they can tell a quit from
  // any other question; a refusal takes back the restart as well.
  RootComponent& root = RootComponent::instance();
  root.setQuitRequested(true);
  if (!root.canTerminate()) {
    root.setQuitRequested(false);
    root.setRestartRequested(false);
    return false;
  }
  // Runs only after every objection is out of the way and before the settings are saved, so
  // settings that an override changes here are in place for the save.
  onQuit();
  saveSettingsAtQuit();
  if (IScriptingManager* scripting = getScriptingManager()) {
    scripting->collectGarbage(1);
  }
  if (gui != nullptr) {
    // Comes last, because ending the loop also cancels open modal runs. Without a GUI there is no
    // loop to end and the quit still counts as started.
    gui->quit(0);
  }
  return true;
}

bool Application::quitApplication(bool restart) {
  if (restart) {
    // Must be set before quit, which clears it again when a component refuses. With restart false,
    // an earlier request is left as it is.
    RootComponent::instance().setRestartRequested(true);
  }
  return quit();
}

void Application::requestQuit(IMessage& message) {
  IResultReceiver* receiver = nullptr;
  const VariantRecord& first = message.getArg(0);
  // The receiver is optional: a message without an object as its first argument still quits, only
  // without a report.
  if (first.valueType() == VariantRecord::kObject && first.object != nullptr) {
    queryInterfaceOf(first.object, &receiver);
  }
  Variant result;
  // Sends 0 first, so the receiver has an answer even when the desktop objects and nothing
  // follows. A refusing component gives 0 and then 0, a started quit 0 and then 1.
  if (receiver != nullptr) {
    result.setInt(0);
    receiver->setResult(result);
  }
  if (desktopMayClose()) {
    const bool quitting = quit();
    if (receiver != nullptr) {
      result.setInt(quitting ? 1 : 0);
      receiver->setResult(result);
    }
  }
  if (receiver != nullptr) {
    receiver->release();
  }
}

void Application::onRequestRestart(IMessage& message) {
  // Argument 0 is the reason to show, argument 1 a switch that skips the question. ("Changed", 1)
  // restarts without asking; ("Changed", 0) or "Changed" alone asks, with the reason, a blank line
  // and then the standard question.
  if (message.getArgCount() >= 2 && isNonZeroNumber(message.getArg(1))) {
    if (desktopMayClose()) {
      quitApplication(true);
    }
    return;
  }
  String question;
  if (message.getArgCount() >= 1) {
    static_cast<const Variant&>(message.getArg(0)).toString(question);
    question.append(String("\n\n"));
  }
  question.append(expandTextVariables(ApplicationTexts::restartQuestion.getText()));

  IAlertBox* box = createAlertBox();
  if (box == nullptr) {
    return;
  }
  box->setQuestion(question.object(), AlertKind::kYesNo);
  IAsyncOperationBase* running = box->runAsync();
  box->release();
  if (running == nullptr) {
    // A question that was never shown was never answered "yes".
    return;
  }
  // The answer comes after this function has returned, so the handler looks the application up
  // again instead of keeping a pointer that may be stale by then.
  auto* handler = new CompletionFunction([](IAsyncOperation& operation) {
    if (Application* application = Application::getApplication()) {
      application->onRestartAnswer(answerOf(operation));
    }
  });
  // All three local references are given up right after this, so it is the chain that carries the
  // handler to the answer.
  DialogContinuation* continuation = DialogContinuation::chain(running, handler);
  handler->release();
  running->release();
  continuation->release();
}

void Application::onRestartAnswer(int answer) {
  // The desktop is asked only after a yes, when the restart is really due, and not when the
  // question goes up.
  if (answer == AlertResult::kYes && desktopMayClose()) {
    quitApplication(true);
  }
}

void Application::showAbout() {
  if (aboutShown) {
    return;
  }
  ITheme* theme = getTheme();
  IView* view = theme != nullptr ? theme->createView(kAboutForm, static_cast<IScriptObject*>(this), nullptr) : nullptr;
  if (view == nullptr) {
    return;
  }
  // Set only once the view exists, so a form that could not be created does not block a later try,
  // and before the dialog starts, so a second request meanwhile is ignored.
  aboutShown = true;
  IAsyncOperationBase* running = nullptr;
  if (IDialogRunner* runner = createDialogRunner()) {
    running = runner->runDialogAsync(view, kApplicationDialogStyle, 0, 0);
    runner->release();
  }
  view->release();
  // The only place that clears the flag, which is why it is chained even when no dialog started
  // and running is null.
  auto* handler = new CompletionFunction([](IAsyncOperation&) { aboutShown = false; });
  DialogContinuation* continuation = DialogContinuation::chain(running, handler);
  handler->release();
  if (running != nullptr) {
    running->release();
  }
  continuation->release();
}

void Application::setAboutVersionText(const String& nameAndVersion, const String& additional) {
  // Both parameters are looked up first and created only when missing, so repeated calls change
  // the same two texts.
  ParamContainer& container = getParameters();
  IParameter* name = container.findParameter("appNameAndVersion");
  if (name == nullptr) {
    name = container.addString("appNameAndVersion", 0);
  }
  IParameter* more = container.findParameter("appAdditionalVersion");
  if (more == nullptr) {
    more = container.addString("appAdditionalVersion", 0);
  }
  if (name != nullptr) {
    name->fromString(nameAndVersion, false);
  }
  if (more != nullptr) {
    more->fromString(additional, false);
  }
}

bool Application::collectLicenseText(const Url* firstFolder, const Url* secondFolder, const String& pattern) {
  ParamContainer& container = getParameters();
  IParameter* license = container.findParameter("licenseText");
  if (license == nullptr) {
    license = container.addString("licenseText", 0);
  }
  if (license == nullptr) {
    return false;
  }
  license->setState(IParameter::readOnly, true);

  // Packs the usable folders to the front: with a null first and a given second folder, the second
  // lands in slot 0 and count is 1.
  Url folders[2];
  int count = 0;
  for (const Url* folder : {firstFolder, secondFolder}) {
    if (folder != nullptr && !folder->isEmpty()) {
      folders[count++] = *folder;
    }
  }
  // The default folder is used only when neither folder was given. If its location is unknown, the
  // function leaves early and the earlier text stays.
  if (count == 0) {
    ISystemService* system = QELGetSystem();
    if (system == nullptr || !system->getLocation(folders[0], SystemFolder::kDeployment)) {
      return false;
    }
    folders[0].descend(String("license"), IUrlBase::kFolder);
    count = 1;
  }
  const String filePattern = pattern.isEmpty() ? String("*.txt") : pattern;

  // Each call collects anew: a second call must not repeat the notices.
  String text;
  bool readOne = false;
  for (int i = 0; i < count; ++i) {
    UrlIterator* files = File::findFiles(folders[i], filePattern);
    if (files == nullptr) {
      continue;
    }
    while (IUrl* file = files->nextUrl()) {
      const String content = TextFile::loadString(*file, String("\n"));
      // Empty files are skipped before the separator is added, so contents "A", "" and "B" give
      // "A", one blank line, "B".
      if (content.isEmpty()) {
        continue;
      }
      if (!text.isEmpty()) {
        text.append(String("\n\n"));
      }
      text.append(content);
      readOne = true;
    }
    files->release();
  }
  // Written even when nothing was read, so notices from an earlier call do not remain; the return
  // value tells the two cases apart.
  license->fromString(text, false);
  return readOne;
}

}  // namespace QEL
