/*
 * Owns the top of the component tree and ties its life to the program's. The init hook starts the
 * tree through startTree and the terminate hook ends it through stopTree, both working on the
 * single root that instance() makes on first use. The root also supplies the application's
 * identity and text variables, and it picks and loads the theme, trying locations from most
 * specific to built-in.
 */
#include "app/components/rootcomponent.h"

#include <filesystem>
#include <mutex>

#include "app/identifiers/applicationidentifiers.h"
#include "foundation/messaging/message.h"
#include "foundation/object/attributelist.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urlfiletype.h"
#include "foundation/values/versionnumber.h"
#include "qel/filesystem.h"
#include "qel/filetypes.h"
#include "qel/system.h"
#include "qel/theme.h"

namespace QEL {

namespace {

constexpr const char* kFrameworkName = "Quillane Class Library";

bool exists(const Url& url) {
  IFileSystem* files = QELGetFileSystem();
  return files != nullptr && files->fileExists(url);
}

// Whether the location exists as what its Url says it is: a folder or a file.
bool existsAsItsKind(const Url& url) {
  // A folder Url matches only a folder and a file Url only a file; a location without file
  // information counts as absent.
  IFileSystem* files = QELGetFileSystem();
  FileInfo info;
  if (files == nullptr || !files->getFileInfo(info, url)) {
    return false;
  }
  return ((info.flags & FileInfo::kFolder) != 0) == (url.getType() == IUrlBase::kFolder);
}

void setText(IAttributeList& list, const MutableCString& name, const String& text) {
  Variant value;
  value.setString(text);
  list.setAttribute(name, value, 0);
}

}  // namespace

QEL_DEFINE_CLASS(RootComponent, Component, nullptr);

// Ends the root at process exit, after the registry's terminate hooks.
struct RootHolder {
  RootComponent* root = nullptr;
  ~RootHolder() {
    if (root != nullptr) {
      // The children go while the root pointer is still set, so a child that calls instance()
      // while being destroyed still reaches the root.
      root->removeAllChildren();
      root->release();
      root = nullptr;
    }
  }
};

RootComponent::RootComponent() : Component(String(AppIds::root.str())) {}

RootComponent::~RootComponent() { removeAllChildren(); }

RootComponent& RootComponent::instance() {
  static RootHolder holder;
  static std::once_flag made;
  // The flag lets concurrent first callers wait for one construction, so they all receive the same
  // root.
  std::call_once(made, [] { holder.root = new RootComponent; });
  return *holder.root;
}

tresult RootComponent::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IApplicationIdentity::iid) {
    retain();
    *obj = static_cast<IApplicationIdentity*>(this);
    return kResultOk;
  }
  return Component::queryInterface(interfaceId, obj);
}

void RootComponent::getIdentity(ApplicationIdentity& identity) const {
  identity.shortId = String(shortId.str(), kEncodingUtf8);
  identity.title = getTitleOrName();
  identity.version = version;
  identity.company = company;
}

// Empty values add no variable, so a reader must allow for missing names; only QELNAME is set
// unconditionally.
void RootComponent::collectTextVariables(IAttributeList& variables) const {
  const String appName = getTitleOrName();
  if (!appName.isEmpty()) {
    setText(variables, AppIds::APPNAME, appName);
  }
  if (!company.isEmpty()) {
    setText(variables, AppIds::APPCOMPANY, company);
  }
  if (!version.isEmpty()) {
    const VersionNumber number(version);
    MutableCString shortVersion;
    // Only the first two numbers are shown: major 2 and minor 5 give "2.5", whatever follows them.
    shortVersion.appendFormat("%d.%d", number.major, number.minor);
    setText(variables, AppIds::APPVERSION, String(shortVersion.str()));
  }
  setText(variables, AppIds::QELNAME, String(kFrameworkName));
}

bool getExecutableLocation(Url& location) {
  // The overload with an error code reports failure without throwing; the location is then left as
  // it was.
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return false;
  }
  return location.fromPosixPath(path.c_str(), IUrlBase::kFile);
}

// For an executable Editor in /opt/app and the extension "theme", the order is the given location,
// the folder /opt/app/Editor.theme, a file of that name, and finally the module resource
// "default.theme". The resource is not checked for existence, so a location is chosen even when
// nothing was found on disk.
void chooseThemeLocation(Url& chosen, const Url& given, const Url& executable, const String& extension) {
  if (!given.isEmpty() && exists(given)) {
    chosen = given;
    return;
  }
  if (!executable.isEmpty()) {
    String baseName;
    executable.getName(baseName, false);
    String folderName(baseName);
    folderName.append(String(".")).append(extension);
    Url folder(executable);
    folder.ascend();
    folder.descend(folderName, IUrlBase::kFolder);
    if (existsAsItsKind(folder)) {
      chosen = folder;
      return;
    }
    Url file(executable);
    file.setExtension(extension, true);
    if (existsAsItsKind(file)) {
      chosen = file;
      return;
    }
  }
  String resourceName("default.");
  resourceName.append(extension);
  chosen = Url::moduleResource(resourceName);
}

bool RootComponent::loadTheme(const Url& location, const Url* second) {
  IThemeManager* manager = QELGetThemeManager();
  if (manager == nullptr) {
    return false;
  }
  if (second != nullptr) {
    // The second location has to be set before loadTheme runs below if it is to count for this
    // load.
    manager->setSecondLocation(second);
  }
  const FileTypeRecord* type = manager->getThemeFileType();
  const String extension(type != nullptr && type->extension != nullptr ? type->extension : "theme");
  Url executable;
  // The result can be ignored: on failure the Url stays empty, and chooseThemeLocation then skips
  // the places beside the executable.
  getExecutableLocation(executable);
  Url chosen;
  chooseThemeLocation(chosen, location, executable, extension);

  ITheme* loaded = nullptr;
  const tresult result =
      manager->loadTheme(&loaded, chosen, shortId.str(), stringTable, QELGetModuleIdentifier(reinterpret_cast<const void*>(&chooseThemeLocation)));
  theme = loaded;
  return result == kResultOk;
}

bool RootComponent::startTree() {
  RootComponent& root = instance();
  // The root serves as its own context, and the cast picks one of its several IUnknown bases,
  // which would otherwise be ambiguous. Initialize retains that context, so the root holds a
  // reference to itself until terminate releases it.
  return root.initialize(static_cast<IScriptObject*>(&root)) == kResultOk;
}

void RootComponent::stopTree() {
  RootComponent& root = instance();
  // Terminate comes first, so components stop while the tree is whole and the root drops the
  // reference to itself. Observers then hear of the end before the children are removed.
  root.terminate();
  auto* message = new Message(Ids::destroyed);
  root.signal(message->asMessage());
  message->release();
  root.removeAllChildren();
}

// A failed start of any component reaches the hook as false, after initialize has rolled back the
// children already started.
QEL_INIT_HOOK(rootComponentInit, "RootComponent", 900) { return RootComponent::startTree(); }

QEL_TERMINATE_HOOK(rootComponentTerminate, 900) { RootComponent::stopTree(); }

}  // namespace QEL
