/*
 * Carries the application object from construction to teardown. The constructor fills the
 * process-wide root component and registers it with the platform services; loadCommands then
 * brings in settings, texts and key commands, initialize runs startup with its plug-in scan, and
 * terminate ends in shutdown, which flushes the settings. The destructor takes back the
 * registrations, but only for the object that is the current application. Platform services are
 * asked for at each use, and nearly every use copes with a missing one by skipping its step.
 */
#include "app/application/application.h"

#include <cstring>
#include <memory>

#include "app/application/applicationtexts.h"
#include "app/application/dialogsupport.h"
#include "app/application/windowstatestore.h"
#include "app/commands/staticcommandlist.h"
#include "app/components/alertbox.h"
#include "app/components/applicationspecifics.h"
#include "app/components/rootcomponent.h"
#include "app/debug/debugmenucomponent.h"
#include "app/identifiers/applicationidentifiers.h"
#include "app/options/commandeditoroption.h"
#include "app/options/useroptionmanager.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/containers/stringdictionary.h"
#include "foundation/files/filefilter.h"
#include "foundation/messaging/message.h"
#include "foundation/object/attributelist.h"
#include "foundation/settings/configurationregistry.h"
#include "foundation/settings/settingslistener.h"
#include "foundation/settings/xmlsettings.h"
#include "foundation/storage/attributes.h"
#include "foundation/urls/url.h"
#include "qel/desktop.h"
#include "qel/dialogs.h"
#include "qel/filesystem.h"
#include "qel/gui.h"
#include "qel/locale.h"
#include "qel/logger.h"
#include "qel/objecttable.h"
#include "qel/plugins.h"
#include "qel/presenter.h"
#include "qel/refcountedobject.h"
#include "qel/systemservice.h"

namespace QEL {

namespace {

// Set by the ordinary constructor but not by the copy constructor, and cleared by the destructor
// of the same object. It holds no reference of its own.
Application* currentApplication = nullptr;
// Null means that resources are looked up in the module itself.
std::unique_ptr<Url> resourceFolder;

constexpr const char* kNativePlugIns = "Native";
constexpr const char* kUserOptionPrefix = "UserOption.";
constexpr const char* kWindowStateSection = "WindowState";

// Keeps the window layout in the user settings.
class WindowStateListener final : public RefCountedObject<ISettingsListener> {
 public:
  void settingsRestored(Settings* settings) override {
    // A restore may come when there is no window manager yet; withStore then leaves windows and
    // section untouched.
    withStore(settings, [](IWindowManager& windows, IWindowStateStore* store) { windows.restoreWindowState(store); });
  }
  void settingsFlushing(Settings* settings) override {
    withStore(settings, [](IWindowManager& windows, IWindowStateStore* store) { windows.storeWindowState(store); });
  }

 private:
  // The window manager reads and writes the section through the store.
  template <class Action>
  static void withStore(Settings* settings, Action action) {
    IWindowManager* windows = QELGetWindowManager();
    Attributes* section = settings != nullptr ? settings->getAttributes(String(kWindowStateSection)) : nullptr;
    if (windows == nullptr || section == nullptr) {
      return;
    }
    // The creator's reference is given up right after the action, so a window manager that wants
    // the store for longer must retain it.
    auto* store = new WindowStateStore(*section);
    action(*windows, store);
    store->release();
  }
};

void logInformation(const String& text) {
  ILogger* logger = QELGetLogger();
  if (logger == nullptr) {
    return;
  }
  LogEventRecord event;
  event.severity = 0;
  event.level = 3;
  // Borrowed, not copied here: the caller's text has to live until log returns, which the
  // reference parameter ensures.
  event.message = text.object();
  logger->log(event);
}

// An empty location or a missing file system counts as not existing, so callers need no checks of
// their own.
bool locationExists(const Url& url) {
  IFileSystem* files = QELGetFileSystem();
  return !url.isEmpty() && files != nullptr && files->fileExists(url);
}

bool plugInFolder(Url& folder) {
  ISystemService* system = QELGetSystem();
  // The location must be filled in before it can be tested. The caller's folder may therefore have
  // changed even when the answer is false.
  return system != nullptr && system->getLocation(folder, SystemFolder::kPlugIns) && locationExists(folder);
}

// The filter of a filter document among the resources; null when it cannot
// be opened or read.
FileFilter* readFilter(const char* resourceName) {
  // The caller owns the filter that is answered and must release it.
  IFileSystem* files = QELGetFileSystem();
  const Url location = Application::resourceLocation(String(resourceName));
  IByteStream* stream = files != nullptr ? files->openStream(location, FileOpenMode::kReadFile, 0) : nullptr;
  if (stream == nullptr) {
    return nullptr;
  }
  auto* filter = new FileFilter;
  const bool loaded = filter->load(*stream);
  // Released before the outcome is looked at, so that success and failure both let the stream go.
  stream->release();
  if (!loaded) {
    filter->release();
    return nullptr;
  }
  return filter;
}

// Answers how many plug-ins the manager reports, 0 without a manager. The filter may be null and
// stays the caller's to release.
int scanFolder(const Url& folder, FileFilter* filter) {
  IPlugInManager* manager = QELGetPlugInManager();
  if (manager == nullptr) {
    return 0;
  }
  IUnknown* filterObject = filter != nullptr ? static_cast<IFileFilter*>(filter) : nullptr;
  return manager->scanFolder(folder, kNativePlugIns, IPlugInManager::kScanRecursive, 0, filterObject);
}

}  // namespace

QEL_DEFINE_CLASS(Application, Component, nullptr);

Application* Application::getApplication() { return currentApplication; }

Url Application::resourceLocation(const String& name) {
  if (resourceFolder != nullptr) {
    // A copy is descended, so the shared folder stays as it is for the next name: with /opt/res
    // set, "commands.xml" gives /opt/res/commands.xml.
    Url url(*resourceFolder);
    url.descend(name, IUrlBase::kFile);
    return url;
  }
  return Url::moduleResource(name);
}

// Keeps its own copy, so the caller's location may go away. Null returns to the resources of the
// module; locations already handed out do not change.
void Application::setResourceFolder(const Url* folder) {
  resourceFolder = folder != nullptr ? std::make_unique<Url>(*folder) : nullptr;
}

// Null identifiers are taken as empty texts. The root receives its names before it is handed to
// any service, and children and signals come last, once the object hangs in the tree.
Application::Application(const char* shortId, const String& company, const String& title, const char* packageId,
                         const String& version)
    : Component(String(AppIds::Application.str()), title), guiSink(AppIds::GUI, asObserver()) {
  RootComponent& root = RootComponent::instance();
  MutableCString shortText;
  shortText.append(shortId != nullptr ? shortId : "");
  MutableCString packageText;
  packageText.append(packageId != nullptr ? packageId : "");
  root.setShortId(shortText);
  root.setPackageId(packageText);
  root.setTitle(title);
  root.setCompany(company);
  root.setVersion(version);

  currentApplication = this;
  // The root takes over the creator's reference.
  root.addChild(this);

  if (IAlertService* alerts = QELGetAlertService()) {
    alerts->setTitle(title.object());
  }
  if (ICommandTable* commands = QELGetCommandTable()) {
    commands->addHandler(root.asCommandHandler());
  }
  if (IObjectTable* objects = QELGetObjectTable()) {
    objects->registerObject(static_cast<IScriptObject*>(&root), UID{}, shortText.str(), IObjectTable::kRetain);
  }
  if (ISystemService* system = QELGetSystem()) {
    system->setIdentity(company.object(), title.object(), 0);
  }
  // Set here, ahead of startup, so that the variable is in place when the first filter document is
  // read.
  FileFilter::getVariables().set(String(FileFilter::kApplicationIdentity).object(),
                                 String(shortText.str(), kEncodingUtf8).object());

  makeChildren();
  connectSignals();
}

// A copy does not become the current application, registers nothing, connects no signals and
// leaves its sink disabled. The string table and the document handler are not taken over either,
// so its destructor has nothing shared to undo.
Application::Application(const Application& other)
    : Component(other),
      IApplication(),
      IMenuExtension(),
      singleInstance(other.singleInstance),
      website(other.website),
      guiSink(AppIds::GUI, asObserver()) {
  // The component copy cloned the children; the copy's platform and debug
  // menu are its own clones, found again among them.
  for (int i = 0; i < countChildren(); ++i) {
    Component* child = getChildComponent(i);
    // The first child of each kind is taken; canCast has to succeed before the static_cast may be
    // made.
    if (platformSpecifics == nullptr && child != nullptr && child->canCast(ApplicationSpecifics::metaClass)) {
      platformSpecifics = static_cast<ApplicationSpecifics*>(child);
    } else if (debugMenu == nullptr && child != nullptr && child->canCast(DebugMenuComponent::metaClass)) {
      debugMenu = static_cast<DebugMenuComponent*>(child);
    }
  }
}

void Application::makeChildren() {
  platformSpecifics = new LinuxApplicationSpecifics;
  // addChild takes over the creator's reference when it succeeds. When it refuses, the object is
  // released here and the member cleared, so the member never points at a destroyed child.
  if (!addChild(platformSpecifics)) {
    platformSpecifics->release();
    platformSpecifics = nullptr;
  }
  debugMenu = new DebugMenuComponent;
  if (!addChild(debugMenu)) {
    debugMenu->release();
    debugMenu = nullptr;
  }
}

void Application::connectSignals() {
  ISubject* group = findSignalGroupSubject(AppIds::QELApplication);
  getSignalSlots().connect(group, AppIds::RequestRestart, this, &Application::requestRestartSlot);
  getSignalSlots().connect(group, AppIds::RequestQuit, this, &Application::requestQuitSlot);
  // Enabled last, so that a message from the user interface finds the children made and the slots
  // connected.
  guiSink.enable(true);
}

Application::~Application() {
  // Sink and slots go first, so that no message reaches an object that is already being taken
  // apart.
  guiSink.enable(false);
  getSignalSlots().removeAll();
  if (currentApplication == this) {
    currentApplication = nullptr;
    RootComponent& root = RootComponent::instance();
    if (ICommandTable* commands = QELGetCommandTable()) {
      commands->removeHandler(root.asCommandHandler());
    }
    // The theme was translated through the string table: it goes first.
    root.unloadTheme();
    // Set only when loadCommands made the table itself. The root and the localized texts let go of
    // it before it is released, as they would otherwise keep a dangling pointer.
    if (stringTable != nullptr) {
      root.setStringTable(nullptr);
      LocalizedString::setStringTable(nullptr);
      QELGetLocaleManager()->releaseStringTable(stringTable);
      stringTable = nullptr;
    }
    if (IObjectTable* objects = QELGetObjectTable()) {
      objects->unregisterObject(static_cast<IScriptObject*>(&root));
    }
  }
}

// Each interface answered here carries a reference that the asker must release. The casts matter
// because each interface is a separate base with its own address; anything else is left to
// Component.
tresult Application::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IApplication::iid) {
    retain();
    *obj = static_cast<IApplication*>(this);
    return kResultOk;
  }
  if (obj != nullptr && interfaceId == IMenuExtension::iid) {
    retain();
    *obj = static_cast<IMenuExtension*>(this);
    return kResultOk;
  }
  return Component::queryInterface(interfaceId, obj);
}

// The identity lives in the root component, so a copy of the application answers the same one.
const MutableCString& Application::getShortId() const { return RootComponent::instance().getShortId(); }

const MutableCString& Application::getPackageId() const { return RootComponent::instance().getPackageId(); }

bool Application::isQuitting() const { return RootComponent::instance().isQuitRequested(); }

void Application::getTextVariables(IAttributeList& variables) { RootComponent::instance().collectTextVariables(variables); }

// May run again: the settings are restored and the command files loaded each time, while the
// listener and the string table are set up only once.
void Application::loadCommands() {
  Settings* settings = Settings::instance();
  if (settings != nullptr) {
    settings->setFolderNames(String(), String());
    // The title has to be set before the location is cleared and the restore runs, because the
    // file is named after it.
    settings->setName(getTitleOrName());
    settings->setVersion(1);
    settings->setFlags(settings->getFlags() | Settings::kBackup);
    // The file is named after the application: find it anew.
    if (auto* xml = castObject<XmlSettings>(settings->asUnknown())) {
      xml->setLocation(nullptr);
    }
    settings->restore();
    if (!settingsListenerAdded) {
      auto* listener = new WindowStateListener;
      // The restore above ran before the listener was added, so it is told by hand this once;
      // otherwise the window layout would not come back at the first start.
      listener->settingsRestored(settings);
      settings->addListener(listener);
      settingsListenerAdded = true;
    }
  }

  // A table that someone else installed stays in use. stringTable then remains null, and the
  // destructor leaves that table alone.
  if (LocalizedString::getStringTable() == nullptr) {
    ILocaleManager* locales = QELGetLocaleManager();
    IStringTable* table = nullptr;
    // The address of a function in this file serves to identify the module whose texts are wanted;
    // any function of the same module would do.
    if (locales != nullptr &&
        locales->createStringTable(&table, QELGetModuleIdentifier(reinterpret_cast<const void*>(&logInformation))) ==
            kResultOk &&
        table != nullptr) {
      ITextVariables* textVariables = nullptr;
      // Optional: a table without this interface is still installed, just without variables.
      if (table->queryInterface(ITextVariables::iid, reinterpret_cast<void**>(&textVariables)) == kResultOk) {
        auto* variables = new Attributes;
        getTextVariables(*variables);
        MutableCString name;
        Variant value;
        // The list is walked by index until no further name is answered. A value that has no text
        // form is skipped and the rest still go in.
        for (int i = 0; variables->getAttributeName(name, i); ++i) {
          String text;
          if (variables->getAttributeValue(value, i) && value.toText(text)) {
            textVariables->setVariable(name.str(), text.object());
          }
        }
        variables->release();
        textVariables->release();
      }
      stringTable = table;
      LocalizedString::setStringTable(table);
      RootComponent::instance().setStringTable(table);
    }
  }

  if (ICommandTable* commands = QELGetCommandTable()) {
    // The built-in file goes first and the user's scheme after it, so that the user's keys are
    // applied on top.
    commands->loadCommands(resourceLocation(String("commands.xml")), ICommandTable::kApplyScheme);
    // The keys the user chose in the key-mapping editor are in force from
    // the start, whether or not an options page for them is ever made.
    Url user;
    if (CommandEditorOption::getUserSchemeLocation(user) && locationExists(user)) {
      commands->loadCommands(user, ICommandTable::kApplyScheme);
    }
  }
}

bool Application::startup() {
  logInformation(formatText(ApplicationTexts::welcome.getText(), getTitleOrName()));
  tellUnreadSettings();
  StaticCommandList::instance().registerAll();
  // The answer is dropped on purpose of the flow: startup succeeds without plug-ins, so initialize
  // goes on to the components.
  loadPlugInList();
  return true;
}

// Answers true even when the settings could not be saved; the failure is told, but does not turn
// terminate's result into kResultFalse.
bool Application::shutdown() {
  if (Settings* settings = Settings::instance()) {
    if (!settings->flush()) {
      reportUnsavedSettings(*settings);
    }
  }
  if (IClipboard* clipboard = QELGetClipboard()) {
    clipboard->flush();
  }
  return true;
}

void Application::tellUnreadSettings() {
  // Otherwise the user only sees the terms asked for again, with no reason.
  auto* xml = castObject<XmlSettings>(Settings::instance() != nullptr ? Settings::instance()->asUnknown() : nullptr);
  const String note = xml != nullptr ? xml->takeUnreadFileNote() : String();
  if (note.isEmpty()) {
    return;
  }
  if (IAlertBox* box = createAlertBox()) {
    box->setMessage(note.object(), AlertKind::kWarning);
    box->run();
    box->release();
  }
}

void Application::saveSettingsAtQuit() {
  // While the loop and the main window are still there: a failure told
  // after the loop has ended would never be seen in a window.
  if (Settings* settings = Settings::instance()) {
    // shutdown flushes once more later; a failure already told here is not told a second time.
    if (!settings->flush()) {
      reportUnsavedSettings(*settings);
    }
  }
}

void Application::reportUnsavedSettings(Settings& settings) {
  // What the user changed in this run (accepted terms among it) is lost;
  // said once, however often the save is tried again.
  if (unsavedSettingsReported) {
    return;
  }
  // Set before the box runs, so that another failed save while the box is open does not bring up a
  // second one.
  unsavedSettingsReported = true;
  String where;
  if (auto* xml = castObject<XmlSettings>(settings.asUnknown())) {
    if (IUrl* file = xml->getLocation()) {
      char path[4096];
      // The text stays empty when the settings are not XML, have no location or give no path; the
      // message then goes out without one.
      if (file->toPosixPath(path, static_cast<int>(sizeof path))) {
        where = String(path, kEncodingUtf8);
      }
    }
  }
  const String text = expandTextVariables(formatText(ApplicationTexts::settingsNotSaved.getText(), where));
  // Logged before the box is shown, so a record is left even when no box can be made.
  if (ILogger* logger = QELGetLogger()) {
    LogEventRecord event;
    event.severity = 2;
    event.message = text.object();
    logger->log(event);
  }
  if (IAlertBox* box = createAlertBox()) {
    box->setMessage(text.object(), AlertKind::kError);
    box->run();
    box->release();
  }
}

// Without its filter document nothing is scanned at all, unlike scanPlugIns, which goes on with a
// null filter. A scan that reports 0 plug-ins answers false as well.
bool Application::loadPlugInList() {
  FileFilter* filter = readFilter("qelplugins.xml");
  if (filter == nullptr) {
    return false;
  }
  Url folder;
  const bool loaded = plugInFolder(folder) && scanFolder(folder, filter) > 0;
  filter->release();
  return loaded;
}

bool Application::scanPlugIns(const Url& given) {
  logInformation(ApplicationTexts::scanningPlugIns.getText());
  // Copied because plugInFolder writes the standard folder into it when the given one is empty or
  // does not exist.
  Url folder(given);
  if (!locationExists(folder) && !plugInFolder(folder)) {
    return false;
  }
  FileFilter* filter = readFilter("pluginfilter.xml");
  const int loaded = scanFolder(folder, filter);
  if (filter != nullptr) {
    filter->release();
  }
  return loaded > 0;
}

tresult Application::initialize(IUnknown* newContext) {
  // Runs ahead of Component::initialize, so the plug-in scan is over before the base class does
  // its part.
  if (!startup()) {
    return kResultFalse;
  }
  return Component::initialize(newContext);
}

tresult Application::terminate() {
  // The reverse order of initialize: the components end first and the settings are flushed after
  // them, so that what they change while ending can still be saved.
  Component::terminate();
  return shutdown() ? kResultOk : kResultFalse;
}

void Application::notify(ISubject* subject, IMessage* message) {
  if (message == nullptr) {
    return;
  }
  const char* id = message->getID();
  if (std::strcmp(id, AppIds::extendMenu.str()) == 0) {
    IParameter* parameter = nullptr;
    // The subject must be a parameter, since its name tells which menu is being extended. The
    // reference gained here is given back below whether or not the argument turns out to be a
    // menu.
    if (subject == nullptr || queryInterfaceOf(subject, &parameter) != kResultOk) {
      return;
    }
    const VariantRecord& argument = message->getArg(0);
    IMenu* menu = nullptr;
    // The type is tested before the object member is read, as the record may hold another kind of
    // value.
    if (argument.valueType() == VariantRecord::kObject && argument.object != nullptr &&
        queryInterfaceOf(argument.object, &menu) == kResultOk) {
      extendMenu(menu, parameter->getName().str());
      menu->release();
    }
    parameter->release();
    return;
  }
  if (std::strcmp(id, AppIds::uiInitialized.str()) == 0) {
    IGUI* gui = QELGetGUI();
    // Without a user interface service the quit test is passed over. A pending quit or restart
    // holds back onUIInitialized, so no start-up work begins in an application about to close.
    if ((gui == nullptr || !gui->isQuitting(0)) && !RootComponent::instance().isRestartRequested()) {
      onUIInitialized();
    }
  }
}

bool Application::getProperty(Variant& value, const MutableCString& name) const {
  if (name == "Configuration") {
    Registry* registry = Registry::instance();
    if (registry == nullptr) {
      return false;
    }
    // Answers the shared registry itself; without one the property is reported as not found.
    value.setObject(static_cast<IScriptObject*>(registry));
    return true;
  }
  return Component::getProperty(value, name);
}

IObjectNode* Application::findChild(const String& name) const {
  const MutableCString text = MutableCString::fromString(name, kEncodingUtf8);
  const size_t prefixLength = std::strlen(kUserOptionPrefix);
  // "UserOption.Keys" loses its 11-character prefix and is looked up as "Keys". An unknown option
  // falls through to the ordinary children, which are asked for the full name.
  if (std::strncmp(text.str(), kUserOptionPrefix, prefixLength) == 0) {
    IUserOption* option =
        UserOptionManager::instance().findOption(String(text.str() + prefixLength, kEncodingUtf8));
    IObjectNode* node = nullptr;
    if (option != nullptr && queryInterfaceOf(option, &node) == kResultOk) {
      node->release();  // the manager keeps the page
      return node;
    }
  }
  return Component::findChild(name);
}

// The caller owns the menu bar that is answered and must handle null.
IMenuBar* Application::createMenuBar() {
  IWindowManager* windows = QELGetWindowManager();
  IMenuBar* menuBar = windows != nullptr ? windows->createMenuBar(0) : nullptr;
  if (menuBar == nullptr) {
    return nullptr;
  }
  menuBar->loadMenus(resourceLocation(String("menubar.xml")), this, LocalizedString::getStringTable());
  // The menu count decides whether loading worked: an empty bar is released instead of being
  // shown.
  if (menuBar->countMenus() == 0) {
    menuBar->release();
    return nullptr;
  }
  return menuBar;
}

// notify calls this with the name of the parameter that sent the message; menus other than the
// application menu are left as they are.
void Application::extendMenu(IMenu* menu, const char* name) {
  if (menu == nullptr || name == nullptr || std::strcmp(name, kApplicationMenu) != 0) {
    return;
  }
  menu->loadItems(resourceLocation(String("appmenu.xml")), 0, this, LocalizedString::getStringTable());
}

void Application::openCommandLine(int count, const char* const* arguments) {
  // The first entry is the program itself, so a count of 1 means there is nothing to open. Entries
  // after the second are ignored.
  if (count < 2 || arguments == nullptr || arguments[1] == nullptr) {
    return;
  }
  const String text(arguments[1], kEncodingUtf8);
  Url location;
  if (std::strstr(arguments[1], "://") != nullptr) {
    location.setUrl(text, IUrlBase::kDetect);
  } else {
    location.setNativePath(text, IUrlBase::kDetect);
  }
  openDocument(location);
}

bool Application::openDocument(const Url& location) {
  // Without a handler the answer is false, and openCommandLine passes over it silently.
  return documentHandler != nullptr && documentHandler->openDocument(location);
}

}  // namespace QEL
