// A "snapshots.json" description document as a folder or package holds it:
// the input is the file. Whatever the store takes in is written again and
// must read back to the same classes in the same order.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/snapshots/pluginsnapshots.h"
#include "app/snapshots/snapshot.h"
#include "app/snapshots/snapshotset.h"
#include "foundation/urls/url.h"
#include "quietdebugoutput.h"

namespace {

std::string folder;

QEL::Url folderUrl() {
  QEL::Url url;
  url.fromPosixPath(folder.c_str(), QEL::IUrlBase::kFolder);
  return url;
}

// The class IDs of the store's only set, in document order.
std::vector<QEL::UID> classesOf(const QEL::PlugInSnapshots& store) {
  std::vector<QEL::UID> classes;
  const auto* set = static_cast<const QEL::PlugInSnapshots::SnapshotSet*>(store.getSets().at(0));
  const QEL::ObjectArray& snapshots = set->getSnapshots();
  for (int i = 0; i < snapshots.count(); ++i) {
    const auto* snapshot = static_cast<const QEL::PlugInSnapshots::Snapshot*>(snapshots.at(i));
    if (snapshot->getClassID() == QEL::UID{} || snapshot->getImage().isEmpty()) {
      __builtin_trap();  // taken in without what every snapshot needs
    }
    classes.push_back(snapshot->getClassID());
  }
  return classes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  char pattern[] = "/tmp/gearbay-snapshots-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::abort();
  }
  folder = pattern;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = folder + "/snapshots.json";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  auto* store = new QEL::PlugInSnapshots;
  if (store->loadFolder(folderUrl(), false) != 1) {
    __builtin_trap();
  }
  const auto* set = static_cast<const QEL::PlugInSnapshots::SnapshotSet*>(store->getSets().at(0));
  const std::vector<QEL::UID> classes = classesOf(*store);
  if (set->isDocumentUnreadable()) {
    // Never written over.
    if (!classes.empty() || set->saveDocument()) {
      __builtin_trap();
    }
    store->release();
    return 0;
  }
  // Every class has its effective snapshot; its image is only looked for.
  for (const QEL::UID& classID : classes) {
    if (store->findSnapshot(classID) == nullptr) {
      __builtin_trap();
    }
    store->getSnapshotImage(classID);
  }
  if (!set->saveDocument()) {
    __builtin_trap();
  }
  store->unloadFolder(folderUrl());
  if (store->findSnapshot(classes.empty() ? QEL::UID{} : classes.front()) != nullptr) {
    __builtin_trap();
  }
  if (store->loadFolder(folderUrl(), false) != 1 || classesOf(*store) != classes) {
    __builtin_trap();
  }
  store->release();
  return 0;
}
