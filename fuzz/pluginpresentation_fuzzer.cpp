// The plug-in presentation's settings document as the user's settings folder
// holds it: the input is the file. Whatever loads is stored again and must
// load to the same records and folder lists; folder operations run over
// what was read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/plugins/plugininfo.h"
#include "app/plugins/pluginpresentation.h"
#include "app/plugins/sortfolderlist.h"
#include "foundation/urls/url.h"
#include "quietdebugoutput.h"

namespace {

std::string folder;

QEL::Url* fileUrl(const std::string& path) {
  auto* url = new QEL::Url;
  url->fromPosixPath(path.c_str(), QEL::IUrlBase::kFile);
  return url;
}

// A presentation on the file, without a defaults document.
QEL::PluginPresentation* open(const std::string& path) {
  QEL::Url* document = fileUrl(path);
  QEL::Url* defaults = fileUrl(folder + "/no-defaults.settings");
  auto* presentation = new QEL::PluginPresentation(document->asUrl(), defaults->asUrl());
  document->release();
  defaults->release();
  return presentation;
}

int countEntries(const QEL::SortFolderTable& table) {
  int total = 0;
  const QEL::ObjectArray& lists = table.getLists();
  for (int i = 0; i < lists.count(); ++i) {
    total += static_cast<const QEL::SortFolderList*>(lists.at(i))->count();
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  char pattern[] = "/tmp/gearbay-presentation-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::abort();
  }
  folder = pattern;
  std::atexit([] {
    std::remove((folder + "/PluginPresentation.settings").c_str());
    rmdir(folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = folder + "/PluginPresentation.settings";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  QEL::PluginPresentation* presentation = open(path);
  if (!presentation->restoreSettings()) {
    // A document that does not load is left as it is.
    presentation->release();
    return 0;
  }
  const int records = presentation->getInfos().count();
  const int sortEntries = countEntries(presentation->getSortFolders());
  const int favoriteEntries = countEntries(presentation->getFavoriteFolders());
  if (!presentation->storeSettings()) {
    __builtin_trap();
  }

  // What was stored reads back to the same records and folder entries
  // (paths were normalized on the first read, so none merge on the second).
  QEL::PluginPresentation* reread = open(path);
  if (!reread->restoreSettings() || reread->getInfos().count() != records ||
      countEntries(reread->getSortFolders()) != sortEntries ||
      countEntries(reread->getFavoriteFolders()) != favoriteEntries) {
    __builtin_trap();
  }
  // Folder operations over the first categories that were read.
  const QEL::ObjectArray& lists = reread->getSortFolders().getLists();
  for (int i = 0; i < lists.count() && i < 4; ++i) {
    const auto* list = static_cast<const QEL::SortFolderList*>(lists.at(i));
    const QEL::String category = list->getName();
    const QEL::String first = list->at(0);
    reread->renameSortFolder(category, first, QEL::String("Renamed"));
    reread->moveSortFolder(category, QEL::String("Renamed"), first);
    reread->removeSortFolder(category, first);
    reread->addSortFolder(category, first);
  }
  reread->release();
  presentation->release();
  return 0;
}
