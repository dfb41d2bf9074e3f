/*
 * Builds a theme from one or more parsed documents and serves its parts by name. Creation indexes
 * the elements of all sources in order; styles are built at once, images are read on first
 * request, and forms become view trees on each request. The indexes point into the documents, so
 * the sources stay with the theme until it is destroyed. An image comes from inline data, from a
 * package or from a folder, and all three ways end in a stream that is decoded as PNG.
 */
#include "theme.h"

#include <limits.h>
#include <stdlib.h>

#include <string>

#include "guitext.h"
#include "memorybytestream.h"
#include "qel/packages.h"
#include "qel/filesystem.h"
#include "qel/filetypes.h"
#include "qel/graphics.h"
#include "qel/locale.h"
#include "themeview.h"
#include "visualstyle.h"

namespace QEL {

namespace {

const FileTypeRecord kPngType{"PNG Image", "png", "image/png"};

// A path inside the theme folder: relative, and never climbing out of it.
bool isInsideFolder(const std::string& path) {
  if (path.empty() || path[0] == '/') {
    return false;
  }
  // Each pass checks one part between slashes, so "a/../b" is refused at its second part while
  // "a..b/c" passes.
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      slash = path.size();
    }
    if (path.compare(start, slash - start, "..") == 0 && slash - start == 2) {
      return false;
    }
    start = slash + 1;
  }
  return true;
}

// The file the relative path names, with every link resolved, when it lies
// inside the folder (itself resolved); empty otherwise. A link in the theme
// folder must not hand out a file from elsewhere.
std::string resolvedInsideFolder(const std::string& folder, const std::string& relative) {
  char resolvedFolder[PATH_MAX];
  char resolvedFile[PATH_MAX];
  if (realpath(folder.c_str(), resolvedFolder) == nullptr ||
      realpath((folder + "/" + relative).c_str(), resolvedFile) == nullptr) {
    return {};
  }
  // The closing slash makes the comparison stop at a folder boundary: "/t/dark/" does not match
  // "/t/darker/a.png". A resolved root folder already ends in one.
  std::string prefix = resolvedFolder;
  if (prefix.empty() || prefix.back() != '/') {
    prefix += '/';
  }
  const std::string file = resolvedFile;
  return file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0 ? file : std::string();
}

}  // namespace

Theme* Theme::create(std::vector<Source> sources, IStringTable* strings, const std::string& id) {
  // The sources' references belong to this method from the call on, so a refusal has to release
  // those of every source, not just the one that failed. The list must hold at least one source,
  // because the last one is read for the name.
  for (const Source& source : sources) {
    if (source.document == nullptr || source.document->name != "Theme") {
      for (Source& owned : sources) {
        if (owned.location != nullptr) {
          owned.location->release();
        }
        if (owned.package != nullptr) {
          owned.package->release();
        }
      }
      return nullptr;
    }
  }
  auto* theme = new Theme();
  theme->sources_ = std::move(sources);
  theme->id_ = id;
  if (strings != nullptr) {
    strings->retain();
    theme->strings_ = strings;
  }
  // The last source names the theme: the first ones only take precedence.
  theme->name_ = theme->sources_.back().document->attribute("name");
  // The count checks let the first element of a name win, both across sources and within one
  // document. Each kind has its own map, so an image and a style may share a name.
  for (size_t index = 0; index < theme->sources_.size(); ++index) {
    for (const auto& element : theme->sources_[index].document->children) {
      const std::string& name = element->attribute("name");
      if (name.empty()) {
        continue;
      }
      if (element->name == "Image" && theme->images_.count(name) == 0) {
        theme->images_.emplace(name, ImageEntry{element.get(), index});
      } else if (element->name == "Style" && theme->styles_.count(name) == 0) {
        theme->styles_.emplace(name, new VisualStyle(*element, *theme));
      } else if (element->name == "Form" && theme->forms_.count(name) == 0) {
        theme->forms_.emplace(name, element.get());
        theme->formOrder_.push_back(name);
      }
    }
  }
  return theme;
}

Theme::~Theme() {
  for (auto& [name, entry] : images_) {
    if (entry.image != nullptr) {
      entry.image->release();
    }
  }
  for (auto& [name, style] : styles_) {
    style->release();
  }
  for (Source& source : sources_) {
    if (source.location != nullptr) {
      source.location->release();
    }
    if (source.package != nullptr) {
      source.package->release();
    }
  }
  if (strings_ != nullptr) {
    strings_->release();
  }
}

IImage* Theme::getImage(const char* name) {
  const auto found = images_.find(name != nullptr ? name : "");
  if (found == images_.end()) {
    return nullptr;
  }
  ImageEntry& entry = found->second;
  if (!entry.tried) {
    // Set before reading, so that an image that fails is not read again on every call; later calls
    // return the same null.
    entry.tried = true;
    entry.image = readImage(entry);
  }
  return entry.image;
}

IImage* Theme::readImage(const ImageEntry& entry) const {
  const Source& source = sources_[entry.source];
  IByteStream* stream = nullptr;
  // Inline data goes before a url, and data that does not decode is not made up for by the url.
  if (entry.element->hasAttribute("data")) {
    std::string bytes;
    if (!decodeBase64(bytes, entry.element->attribute("data"))) {
      return nullptr;
    }
    stream = new MemoryByteStream(std::move(bytes));
  } else {
    const std::string& relative = entry.element->attribute("url");
    if (source.location == nullptr || !isInsideFolder(relative)) {
      return nullptr;
    }
    IFileSystem* files = QELGetFileSystem();
    std::string resolved;
    if (source.package != nullptr) {
      // Names inside a package are its own; it refuses any that climb out.
      files = source.package->getFileSystem();
      // Paths in the package's file system start at its root: "img/a.png" becomes "/img/a.png".
      resolved = "/" + relative;
    } else if (!source.folder.empty()) {
      resolved = resolvedInsideFolder(source.folder, relative);
    }
    if (resolved.empty() || files == nullptr) {
      return nullptr;
    }
    IUrlBase* file = nullptr;
    // The model stays as it is, ready for the next image; only the copy is pointed at this file.
    source.location->clone(file);
    if (file == nullptr) {
      return nullptr;
    }
    file->fromPosixPath(resolved.c_str(), IUrlBase::kFile);
    stream = files->openStream(*file, FileOpenMode::kReadFile, 0);
    file->release();
  }
  if (stream == nullptr) {
    return nullptr;
  }
  IImage* image = QELGetGraphicsHelper()->loadImage(*stream, kPngType);
  stream->release();
  return image;
}

IVisualStyle* Theme::getStyle(const char* name) {
  const auto found = styles_.find(name != nullptr ? name : "");
  return found != styles_.end() ? found->second : nullptr;
}

IView* Theme::createView(const char* formName, IUnknown* controller, IUnknown* /*data*/) {
  const auto found = forms_.find(formName != nullptr ? formName : "");
  if (found == forms_.end()) {
    return nullptr;
  }
  // A null form makes this view the root of a new tree. The view retains the theme, so it may
  // outlast an unload.
  return new ThemeView(*this, *found->second, nullptr, controller);
}

const char* Theme::getFormName(int index) const {
  return index >= 0 && static_cast<size_t>(index) < formOrder_.size() ? formOrder_[static_cast<size_t>(index)].c_str()
                                                                       : nullptr;
}

std::string Theme::localizeTitle(const std::string& english) const { return localize(strings_, "Theme", english); }

}  // namespace QEL
