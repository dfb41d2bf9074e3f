/*
 * Keeps a process-wide map of resource records and serves it as a read-only file system.
 * QELRegisterResources fills the map under folded names; openStream and getFileInfo fold the
 * requested name the same way before they search. Folders are not stored but inferred from the
 * names. One mutex guards the map for registration and lookup alike.
 */
#include "embeddedresources.h"

#include <map>
#include <mutex>
#include <string>

#include "problemreport.h"
#include "qel/resources.h"
#include "readonlybytestream.h"
#include "virtualfilenames.h"

namespace QEL {

namespace {

struct Registry {
  std::mutex mutex;
  // By folded name.
  std::map<std::string, ResourceRecord> records;
};

Registry& registry() {
  // Built on first use, so static initialisers elsewhere can register early, and not freed, so
  // late exit code can still read it.
  static Registry* const shared = new Registry();
  return *shared;
}

// The folded name the Url asks for; false for anything but a resource of
// the executable (empty host) with a name that stays inside.
bool resourceName(const IUrlBase& url, std::string& name) {
  VirtualFileNames::Parts parts;
  // The read comes first because the other tests look at the parts it fills.
  if (!VirtualFileNames::read(url, parts) || parts.protocol != "resource" || !parts.host.empty() ||
      !VirtualFileNames::staysInside(parts.name)) {
    return false;
  }
  name = VirtualFileNames::folded(parts.name);
  return true;
}

}  // namespace

EmbeddedResources& EmbeddedResources::instance() {
  static EmbeddedResources* const resources = new EmbeddedResources();
  return *resources;
}

IByteStream* EmbeddedResources::openStream(const IUrlBase& url, int mode, int /*options*/) {
  std::string name;
  if ((mode & (FileOpenMode::kWrite | FileOpenMode::kCreate)) != 0 || !resourceName(url, name)) {
    return nullptr;
  }
  Registry& shared = registry();
  // Held until the stream is made, since a registration on another thread could overwrite the
  // found record.
  std::lock_guard<std::mutex> lock(shared.mutex);
  const auto found = shared.records.find(name);
  if (found == shared.records.end()) {
    return nullptr;
  }
  return ReadOnlyByteStream::create(found->second.data, size_t(found->second.size), nullptr);
}

bool EmbeddedResources::getFileInfo(FileInfo& info, const IUrlBase& url) {
  info = FileInfo{};
  std::string name;
  if (!resourceName(url, name)) {
    return false;
  }
  Registry& shared = registry();
  std::lock_guard<std::mutex> lock(shared.mutex);
  // The empty name is the root folder, which exists only once something is registered.
  if (name.empty()) {
    info.flags = FileInfo::kFolder;
    return !shared.records.empty();
  }
  const auto found = shared.records.find(name);
  if (found != shared.records.end()) {
    info.fileSize = int64_t(found->second.size);
    return true;
  }
  // A folder is every name that some resource's name continues with "/".
  const std::string prefix = name + "/";
  // Names sort by text, so the first one not below the prefix decides. For "skin", the prefix
  // "skin/" finds "skin/a.png", while "skin2/a.png" fails the comparison.
  const auto next = shared.records.lower_bound(prefix);
  if (next != shared.records.end() && next->first.compare(0, prefix.size(), prefix) == 0) {
    info.flags = FileInfo::kFolder;
    return true;
  }
  return false;
}

}  // namespace QEL

QEL_EXPORT void QELRegisterResources(const QEL::ResourceRecord* records, int count) {
  if (records == nullptr || count <= 0) {
    return;
  }
  QEL::Registry& shared = QEL::registry();
  std::lock_guard<std::mutex> lock(shared.mutex);
  for (int i = 0; i < count; ++i) {
    const QEL::ResourceRecord& record = records[i];
    const std::string name = record.name != nullptr ? record.name : "";
    if (name.empty() || !QEL::VirtualFileNames::staysInside(name) || (record.data == nullptr && record.size != 0)) {
      QEL::ProblemReport::warn("The resource \"" + name + "\" is refused: its name leaves the resources");
      continue;
    }
    // A later record with the same folded name replaces the earlier one. The map keeps the data
    // pointer, so the bytes must outlive it.
    shared.records[QEL::VirtualFileNames::folded(name)] = record;
  }
}
