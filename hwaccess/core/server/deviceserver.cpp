/*
 * Saves a device's component tree to a settings file and loads it back. openState names and reads
 * the file, and has to succeed before restoreState can load the tree from it. saveState reuses the
 * same file object to build and write the tree, and the modified marks decide whether there is
 * anything to write.
 */
#include "core/server/deviceserver.h"

#include "core/data/coreattributesbuilder.h"
#include "core/data/coredocument.h"
#include "core/runtime/corefourcc.h"
#include "core/runtime/corelog.h"
#include "core/runtime/coretime.h"
#include "core/settings/coresettingsfile.h"

namespace {

constexpr std::size_t kMaxStateFileName = 255;
constexpr std::string_view kReplacedCharacters("?*/\\<>|:\"\t\r\n", 12);

}  // namespace

// "Amp/1" with "A:2" gives "Amp_1-A_2". The cut takes the end of the joined text, so the
// identifier loses characters first, and the later one-for-one replacement keeps the length.
std::string deviceStateFileName(std::string_view deviceName, std::string_view deviceIdentifier) {
  std::string name(deviceName);
  name += '-';
  name += deviceIdentifier;
  if (name.size() > kMaxStateFileName) name.resize(kMaxStateFileName);
  for (char& c : name)
    if (kReplacedCharacters.find(c) != std::string_view::npos) c = '_';
  return name;
}

DeviceServer::DeviceServer(DeviceServerDevice& device, uint32_t bodyCode, int32_t clientTimeoutMs,
                           Deziv::NetworkManagerInterface* network,
                           Deziv::FileTransferManagerInterface* fileTransfers)
    : DeviceServerBase("", bodyCode, clientTimeoutMs, network, fileTransfers),
      device_(device),
      stateFile_(new CoreSettingsFile) {}

DeviceServer::~DeviceServer() { delete stateFile_; }

void* DeviceServer::queryInterface(uint32_t code) {
  if (code == coreFourCC("ADvC")) return static_cast<DeviceServer*>(this);
  return DeviceServerBase::queryInterface(code);
}

void DeviceServer::openState() {
  if (!stateFile_) return;
  const char* name = device_.deviceName();
  const char* identifier = device_.deviceIdentifier();
  std::string_view folder = name ? name : "";
  stateFile_->setPath(folder, deviceStateFileName(folder, identifier ? identifier : ""), kCoreJson, 0);
  // A file that fails to load leaves the tree's defaults in place; it stays on
  // disk untouched until a save of real changes replaces it.
  stateLoaded_ = stateFile_->load();
}

bool DeviceServer::saveState(bool deferred) {
  if (!stateFile_) return false;
  if (!isModified() && !hasModifiedParameters()) return false;
  if (device_.declinesStateSave()) return false;
  int64_t now = currentTimeMs();
  if (deferred) {
    // saved_ lets the first deferred save pass, as there is no earlier one to wait for. After a
    // save at 7000 and a last change at 10000, the interval ends at 12000 but the change settles
    // at 13000, so that is the earliest write.
    if (saved_ && now - lastSaveMs_ < kMinSaveIntervalMs) return false;
    if (now - coreLastParameterChangeMs() < kSettleMs) return false;
  }
  CoreSettingsFile& file = *stateFile_;
  file.clear();
  CoreAttributesBuilder builder(file);
  CoreSaveState state;
  state.writer = &builder;
  builder.beginObject({});
  bool built = save(state);
  builder.endObject({});
  if (!built || !file.save()) {
    coreWarning("Device state of %s could not be saved", device_.deviceName() ? device_.deviceName() : "");
    return false;
  }
  // Reached only after a successful write: a failed save keeps the marks and the old save time, so
  // a later call tries again.
  clearModified();
  lastSaveMs_ = now;
  saved_ = true;
  return true;
}

bool DeviceServer::restoreState() {
  if (!stateFile_ || !stateLoaded_) return false;
  loading_ = true;
  CoreLoadState state{stateFile_, nullptr};
  load(state);
  loading_ = false;
  // Cleared after loading, since marks left by load would look to saveState like new changes.
  clearModified();
  return true;
}

void DeviceServer::activate(bool active) {
  if (!active) saveState(false);
}

void DeviceServer::setSampleRate(float rate) {
  if (rate != sampleRate_) sampleRate_ = rate;
}
