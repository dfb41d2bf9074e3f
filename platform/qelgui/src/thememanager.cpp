/*
 * Loads themes from a folder, a package, a single document or memory, and keeps them in a list
 * whose last entry is current. Every load first turns its input into a source, then passes through
 * one common step that puts the second location's theme, if there is one, in front and creates the
 * theme. A source carries counted references as plain pointers, so each path must either hand it
 * on or release it.
 */
#include "thememanager.h"

#include <limits.h>

#include <algorithm>

#include "memorybytestream.h"
#include "qel/filesystem.h"
#include "qel/filetypes.h"
#include "qel/packages.h"

namespace QEL {

namespace {

const FileTypeRecord kThemeFileType{"Theme", "theme", "application/x-gearbay-theme"};

// Clearing the pointers makes a second call on the same source harmless.
void releaseSource(Theme::Source& source) {
  if (source.location != nullptr) {
    source.location->release();
    source.location = nullptr;
  }
  if (source.package != nullptr) {
    source.package->release();
    source.package = nullptr;
  }
}

}  // namespace

ThemeManager& ThemeManager::instance() {
  // The manager is never deleted, so it stays usable during process exit; its retain and release
  // therefore count nothing.
  static ThemeManager* const manager = new ThemeManager();
  return *manager;
}

tresult ThemeManager::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID) {
    *obj = static_cast<IUnknown*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

const FileTypeRecord* ThemeManager::getThemeFileType() const { return &kThemeFileType; }

Theme::Source ThemeManager::readSource(const IUrlBase& location) {
  Theme::Source source;
  char path[PATH_MAX] = "";
  if (!location.toPosixPath(path, sizeof path)) {
    return source;
  }
  FileInfo info;
  if (!QELGetFileSystem()->getFileInfo(info, location)) {
    return source;
  }
  // A file is either a package or a bare document. A bare document gets no location, so its images
  // can only come from inline data.
  if ((info.flags & FileInfo::kFolder) == 0) {
    IPackageHandler* packages = QELGetPackageHandler();
    if (packages != nullptr && packages->isPackage(location)) {
      return readPackageSource(*packages, location);
    }
    source.document = readXml(location, "Theme document", kMaxDocumentBytes);
    return source;
  }
  IUrlBase* document = nullptr;
  location.clone(document);
  if (document == nullptr) {
    return source;
  }
  source.folder = path;
  document->fromPosixPath((source.folder + "/theme.xml").c_str(), IUrlBase::kFile);
  source.document = readXml(*document, "Theme document", kMaxDocumentBytes);
  source.location = document;  // a model for the Urls of the folder's images
  return source;
}

// A zip theme package: the folder form packed, "theme.xml" at its root and
// the images beside it.
Theme::Source ThemeManager::readPackageSource(IPackageHandler& packages, const IUrlBase& location) {
  Theme::Source source;
  IPackage* package = packages.openPackage(location, 0);
  IFileSystem* files = package != nullptr ? package->getFileSystem() : nullptr;
  IUrlBase* document = nullptr;
  // The copy is made only once the package has a file system, so the null check below covers a
  // failed open, a missing file system and a failed clone alike.
  if (files != nullptr) {
    location.clone(document);
  }
  if (document == nullptr) {
    if (package != nullptr) {
      package->release();
    }
    return source;
  }
  document->fromPosixPath("/theme.xml", IUrlBase::kFile);
  if (IByteStream* stream = files->openStream(*document, FileOpenMode::kReadFile, 0)) {
    source.document = readXml(*stream, "Theme document", "theme.xml", kMaxDocumentBytes);
    stream->release();
  }
  // Both references go along even if no document was read; finish releases them in that case.
  source.location = document;
  source.package = package;
  return source;
}

tresult ThemeManager::loadTheme(ITheme** theme, const IUrlBase& location, const char* id, IStringTable* strings,
                                ModuleRef /*module*/) {
  if (theme == nullptr) {
    return kResultFailed;
  }
  *theme = nullptr;
  return finish(theme, readSource(location), id, strings);
}

tresult ThemeManager::loadThemeFromMemory(ITheme** theme, const void* data, int size, const char* id,
                                          IStringTable* strings, ModuleRef /*module*/) {
  if (theme == nullptr) {
    return kResultFailed;
  }
  *theme = nullptr;
  if (data == nullptr || size <= 0) {
    return kResultFailed;
  }
  if (size > kMaxDocumentBytes) {
    reportOversizedDocument("Theme document", id != nullptr ? id : "", kMaxDocumentBytes);
    return kResultFailed;
  }
  // The string copies the caller's bytes, so the stream does not depend on that memory.
  MemoryByteStream* stream = new MemoryByteStream(std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
  Theme::Source source;
  source.document = readXml(*stream);
  stream->release();
  return finish(theme, std::move(source), id, strings);
}

tresult ThemeManager::finish(ITheme** out, Theme::Source source, const char* id, IStringTable* strings) {
  if (source.document == nullptr) {
    releaseSource(source);
    return kResultFailed;
  }
  std::vector<Theme::Source> sources;
  // The second location is read anew for each load. Its source goes in first, so its names win,
  // while the requested source stays last and gives the theme its name.
  if (second_ != nullptr) {
    Theme::Source preferred = readSource(*second_);
    // A second location that holds no theme is passed over, not an error.
    if (preferred.document != nullptr && preferred.document->name == "Theme") {
      sources.push_back(std::move(preferred));
    } else {
      releaseSource(preferred);
    }
  }
  sources.push_back(std::move(source));
  Theme* theme = Theme::create(std::move(sources), strings, id != nullptr ? id : "");
  if (theme == nullptr) {
    return kResultFailed;
  }
  // The list keeps the reference from creation and the caller's pointer adds none, so the theme
  // lasts until it is unloaded unless someone retains it.
  loaded_.push_back(theme);
  *out = theme;
  return kResultOk;
}

tresult ThemeManager::unloadTheme(ITheme* theme) {
  // The pointer is only compared, so an unknown or null one gives kResultFalse. Unloading the
  // newest theme makes the one before it current.
  const auto found = std::find(loaded_.begin(), loaded_.end(), theme);
  if (found == loaded_.end()) {
    return kResultFalse;
  }
  Theme* unloaded = *found;
  loaded_.erase(found);
  unloaded->release();
  return kResultOk;
}

void ThemeManager::setSecondLocation(const IUrlBase* location) {
  if (second_ != nullptr) {
    second_->release();
    second_ = nullptr;
  }
  // A clone is kept, so the caller's Url need not stay. Themes already loaded do not change.
  if (location != nullptr) {
    location->clone(second_);
  }
}

}  // namespace QEL

QEL_EXPORT QEL::IThemeManager* QELGetThemeManager() { return &QEL::ThemeManager::instance(); }
