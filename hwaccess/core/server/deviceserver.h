// A device server that keeps its device's state in a settings file and
// forwards the device's audio settings to its tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/server/deviceserverbase.h"
#include "core/server/deviceserverdevice.h"

class CoreSettingsFile;

// The state file's name for a device: "<name>-<identifier>", at most 255
// characters, with each of ?*/\<>|:" tab, CR and LF made an underscore.
std::string deviceStateFileName(std::string_view deviceName, std::string_view deviceIdentifier);

class DeviceServer : public DeviceServerBase {
 public:
  // A save waits this long after the previous one ...
  static constexpr int64_t kMinSaveIntervalMs = 5000;
  // ... and until parameters have not changed for this long.
  static constexpr int64_t kSettleMs = 3000;

  DeviceServer(DeviceServerDevice& device, uint32_t bodyCode, int32_t clientTimeoutMs,
               Deziv::NetworkManagerInterface* network = nullptr,
               Deziv::FileTransferManagerInterface* fileTransfers = nullptr);
  ~DeviceServer() override;

  // 'ADvC' besides what the base answers.
  void* queryInterface(uint32_t code) override;

  // Names the state file after the device and reads it. A file that cannot
  // be read leaves nothing to restore; it is replaced only by a later save.
  void openState();
  // Writes the tree to the state file when something changed and the device
  // agrees; a deferred save waits for the save interval and for changes to
  // settle. True when the file was written.
  bool saveState(bool deferred);
  // Loads the tree from what openState read. False when nothing was read.
  bool restoreState();
  // Deactivating saves the state at once.
  void activate(bool active);
  void setSampleRate(float rate);

  float sampleRate() const { return sampleRate_; }
  bool loading() const { return loading_; }
  const CoreSettingsFile* stateFile() const { return stateFile_; }

 protected:
  DeviceServerDevice& device() const { return device_; }

 private:
  DeviceServerDevice& device_;
  float sampleRate_ = 44100.0f;
  bool loading_ = false;
  int64_t lastSaveMs_ = 0;
  bool saved_ = false;        // lastSaveMs_ holds the time of a save
  bool stateLoaded_ = false;  // the state file was read
  CoreSettingsFile* stateFile_;
};
