// A device port that answers from a script, for the upgrade worker's tests:
// GETSTATUS and GETSTATE answers are queued (the last one repeats), every
// call is logged by name, and the blocks downloaded are kept per target so a
// test can compare them with the image. It models no DFU state machine: each
// test says what the device answers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/dfu/port/dfudeviceportinterface.h"
#include "sdk/dfu/port/dfuvalues.h"
#include "sdk/dfu/port/dfuwire.h"

namespace tldfu::testing {

// The defaults describe a device that is content: no wait before the next poll and bStatus 0,
// which is OK in DFU. iString stays 0.
inline DfuStatus dfuStatus(uint8_t state, uint32_t pollTimeoutMs = 0, uint8_t bStatus = 0) {
  DfuStatus status;
  status.bState = state;
  status.bwPollTimeout = pollTimeoutMs;
  status.bStatus = bStatus;
  return status;
}

// The upgrade worker calls the port on its own thread while the test looks on, so whatever changes
// after construction is guarded by mutex_ and the getters return copies. Script fields read
// without the lock, such as transferSize, are not written after construction.
class ScriptedDfuPort final : public DfuDevicePortInterface {
 public:
  // Each of the three queues needs at least one entry, because the answers are taken with front(),
  // which is undefined on an empty deque.
  struct Script {
    uint32_t runMode = TLDfuRunMode_Bootloader;
    bool canDownload = true;
    bool manifestationTolerant = true;
    uint16_t transferSize = 4096;
    std::deque<uint8_t> states{dfuwire::kDfuIdle};
    // Answers to GETSTATUS after data blocks; the last repeats.
    std::deque<DfuStatus> blockStatus{dfuStatus(dfuwire::kDfuDnloadIdle)};
    // Answers to GETSTATUS after the zero-length download.
    std::deque<DfuStatus> manifestStatus{dfuStatus(dfuwire::kDfuIdle)};
    // The device's verdict, handed out as the result of the compatibility check. The request
    // itself always succeeds.
    TLSTATUS compatibility = TLSTATUS_SUCCESS;
    DfuUnlockToken token{};
    TLSTATUS rebootResult = TLSTATUS_SUCCESS;
  };

  explicit ScriptedDfuPort(Script script) : script_(std::move(script)) {
    // Byte 0 and the bytes from 16 on are overwritten even if the script brought a token, with 48
    // at index 16 and 51 at index 17. A test that needs a whole token of its own calls SetToken
    // afterwards.
    script_.token[0] = 80;
    for (size_t index = 16; index < script_.token.size(); ++index) {
      script_.token[index] = static_cast<uint8_t>(index * 3);
    }
  }

  // The token the device hands out (byte 0 size, byte 1 key generation).
  void SetToken(const DfuUnlockToken& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.token = token;
  }
  // While closed, DFU_DNLOAD of a data block waits (a slow transfer).
  void CloseDownloadGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gateOpen_ = false;
  }
  void OpenDownloadGate() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      gateOpen_ = true;
    }
    // Notifies after the lock is released, so a woken thread can take the mutex at once. The wait
    // in DfuDnload has no time limit and depends on this call.
    changed_.notify_all();
  }
  bool WaitUntilDownloadBlocked() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false if no data block has reached the closed gate within 10 seconds. The predicate
    // also covers a block that was blocked before this call.
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return blockedInDownload_; });
  }

  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<uint8_t> Flash(uint32_t target) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A lookup with find leaves the map unchanged, and a target that never got a download reads as
    // empty.
    auto found = flash_.find(target);
    return found == flash_.end() ? std::vector<uint8_t>{} : found->second;
  }
  std::vector<uint16_t> BlockNumbers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blockNumbers_;
  }
  // Entries match those of BlockNumbers one to one and include the zero-length download, so blocks
  // of 4096 and 100 bytes read as 4096, 100, 0.
  std::vector<size_t> BlockSizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blockSizes_;
  }
  std::vector<uint8_t> UnlockResponse() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unlockResponse_;
  }
  std::vector<uint8_t> StoredHeader() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return storedHeader_;
  }
  // GETSTATUS is counted here and not written to the call log.
  size_t GetStatusCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return getStatusCount_;
  }

  TLSTATUS OpenPortDevice(const DfuEnumeratorPortInterface&, uint32_t, uint32_t) override { return Log("open"); }
  bool IsReachable() override { return true; }
  bool CanDownload() const override { return script_.canDownload; }
  bool IsManifestationTolerant() const override { return script_.manifestationTolerant; }
  uint16_t TransferSize() const override { return script_.transferSize; }
  TLSTATUS GetCurrentRunMode(uint32_t& runMode) const override {
    runMode = script_.runMode;
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS GetDevicePropertyUint(uint32_t propertyId, uint32_t& value) const override {
    // Any property other than the vendor id answers 0x004A, the bcdDevice included.
    value = propertyId == TLDfuDeviceProperty_VendorId ? 0x1ED8 : 0x004A;
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS GetDevicePropertyString(uint32_t, char16_t*, uint32_t) const override { return TLSTATUS_NOT_AVAILABLE; }
  TLSTATUS InterfaceVendorInRequest(uint8_t, uint16_t, std::span<uint8_t>, uint32_t&, uint32_t) override {
    return TLSTATUS_NOT_SUPPORTED;
  }
  TLSTATUS InterfaceVendorOutRequest(uint8_t, uint16_t, std::span<const uint8_t>, uint32_t&, uint32_t) override {
    return TLSTATUS_NOT_SUPPORTED;
  }
  TLSTATUS RebootDevice(uint32_t runMode, uint32_t) override {
    // The request is logged even when the script makes it fail, and the run mode reported
    // afterwards stays the same.
    Log("reboot " + std::to_string(runMode));
    return script_.rebootResult;
  }
  TLSTATUS SelectTarget(uint32_t targetId, uint32_t flags) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Later downloads go to this target's flash. Bit 0 of the flags changes only the name that is
    // logged.
    target_ = targetId;
    calls_.push_back((flags & 1) != 0 ? "selectimage " + std::to_string(targetId)
                                      : "altsetting " + std::to_string(targetId));
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS DfuDnload(std::span<const uint8_t> block, uint16_t blockNumber) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!block.empty()) {
      // Tells WaitUntilDownloadBlocked that a block is held. Both sides wait on the same condition
      // variable, which is why every notification goes to all waiters.
      blockedInDownload_ = !gateOpen_;
      changed_.notify_all();
      // The wait gives up the mutex, so the test can read the getters and open the gate meanwhile.
      changed_.wait(lock, [this] { return gateOpen_; });
      blockedInDownload_ = false;
    }
    // Chooses the queue for the next GETSTATUS. It keeps its value until another download, so
    // polls during manifestation go on reading manifestStatus.
    inManifestation_ = block.empty();
    // Repeated calls of one kind are logged once: three data blocks and the zero-length one give
    // "dnload", "dnload0". Status polls in between don't split the run, as they aren't logged.
    if (calls_.empty() || calls_.back() != (block.empty() ? "dnload0" : "dnload")) {
      calls_.push_back(block.empty() ? "dnload0" : "dnload");
    }
    blockNumbers_.push_back(blockNumber);
    blockSizes_.push_back(block.size());
    std::vector<uint8_t>& flash = flash_[target_];
    // Blocks are appended in order of arrival, whatever their number, so a second upgrade of the
    // same target adds to the first one's bytes.
    flash.insert(flash.end(), block.begin(), block.end());
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS DfuGetStatus(DfuStatus& status) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++getStatusCount_;
    std::deque<DfuStatus>& queue = inManifestation_ ? script_.manifestStatus : script_.blockStatus;
    status = queue.front();
    // The last answer stays in the queue. With busy and idle queued, three polls read busy, idle,
    // idle.
    if (queue.size() > 1) {
      queue.pop_front();
    }
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS DfuClrStatus() override { return Log("clrstatus"); }
  TLSTATUS DfuAbort() override { return Log("abort"); }
  TLSTATUS DfuGetState(uint8_t& state) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("getstate");
    state = script_.states.front();
    if (script_.states.size() > 1) {
      script_.states.pop_front();
    }
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS PrivStoreImageMetadataHeader(std::span<const uint8_t> header) override {
    std::lock_guard<std::mutex> lock(mutex_);
    storedHeader_.assign(header.begin(), header.end());
    calls_.push_back("D1");
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS PrivCheckImageCompatibility(uint32_t, TLSTATUS& result) override {
    result = script_.compatibility;
    return Log("D2");
  }
  TLSTATUS PrivGetUnlockToken(uint32_t, DfuUnlockToken& token) override {
    std::lock_guard<std::mutex> lock(mutex_);
    token = script_.token;
    calls_.push_back("D3");
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS PrivUnlockTarget(std::span<const uint8_t> response) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Any response is accepted and kept, so it is the test that has to compare it with the
    // expected one.
    unlockResponse_.assign(response.begin(), response.end());
    calls_.push_back("D4");
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS PrivSetTargetRegion(uint32_t, std::span<const uint8_t>) override { return Log("D5"); }
  void SetTimeouts(uint32_t, uint32_t) override {}

 private:
  // Takes the mutex itself. A method that already holds it must push to calls_ directly, since
  // locking a std::mutex twice on one thread is undefined.
  TLSTATUS Log(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
    return TLSTATUS_SUCCESS;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Script script_;
  std::vector<std::string> calls_;
  std::map<uint32_t, std::vector<uint8_t>> flash_;
  std::vector<uint16_t> blockNumbers_;
  std::vector<size_t> blockSizes_;
  std::vector<uint8_t> unlockResponse_;
  std::vector<uint8_t> storedHeader_;
  uint32_t target_ = 0;
  size_t getStatusCount_ = 0;
  bool inManifestation_ = false;
  // Starts open, so tests that don't use the gate never block in DfuDnload.
  bool gateOpen_ = true;
  bool blockedInDownload_ = false;
};

}  // namespace tldfu::testing
