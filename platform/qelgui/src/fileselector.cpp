/*
 * Collects a file name and a semicolon-separated list of extensions, hands both to the presenter's
 * file chooser, and keeps the one absolute path it returns until that path is asked for as a URL.
 */
#include "fileselector.h"

#include <limits.h>

#include "guitext.h"
#include "qel/filesystem.h"
#include "qel/filetypes.h"

namespace QEL {

void FileSelector::addFileType(const FileTypeRecord& type) {
  if (type.extension == nullptr || type.extension[0] == '\0') {
    return;
  }
  if (!extensions_.empty()) {
    // The types png and wav, added in that order, give "png;wav".
    extensions_ += ";";
  }
  extensions_ += type.extension;
}

void FileSelector::setFileName(const IStringObject* name) { fileName_ = toUtf8(name); }

bool FileSelector::run(int mode, const IStringObject* title, int, int) {
  // Cleared first, so that a cancelled run leaves no path from an earlier one for getChosenFile to
  // hand out.
  chosen_.clear();
  const std::string titleText = toUtf8(title);
  PresenterRequest request;
  request.kind = PresenterRequest::kFileSelector;
  request.style = mode;
  request.title = titleText.c_str();
  request.name = fileName_.c_str();
  request.text = extensions_.c_str();
  char path[PATH_MAX] = "";
  // Only an absolute path names a file: anything else counts as cancelled.
  if (!QELGetPresenter()->chooseFile(request, path, sizeof path) || path[0] != '/') {
    return false;
  }
  chosen_ = path;
  return true;
}

bool FileSelector::getChosenFile(IUrlBase& url, int index) const {
  if (index != 0 || chosen_.empty()) {
    return false;
  }
  return url.fromPosixPath(chosen_.c_str(), IUrlBase::kFile);
}

}  // namespace QEL
