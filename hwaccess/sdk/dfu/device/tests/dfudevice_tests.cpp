/*
 * Runs whole upgrades against a scripted port and checks what reached its flash, which requests it
 * saw and how the upgrade ended. A test fills in a script, opens a device on it, starts the
 * upgrade and waits for the worker to finish; the script decides each answer the worker gets.
 * Replacement clocks, installed process-wide for as long as they live, turn the device's poll
 * times into counted virtual time or hold a wait open. The unlock key source is process-wide too,
 * so the fixture swaps it in and puts it back. The last tests leave the device out and read key
 * files from a temporary folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <usbkit/usbkit.h>

#include "sdk/base/sdkclock.h"
#include "sdk/base/tests/manualclock.h"
#include "sdk/base/tlstatus.h"
#include "sdk/dfu/device/dfudevice.h"
#include "sdk/dfu/device/dfuunlockkey.h"
#include "sdk/dfu/device/tests/upgradeend.h"
#include "sdk/dfu/device/tests/scripteddfuport.h"
#include "sdk/dfu/port/dfuenumeratorportusbdfu.h"
#include "sdk/dfu/port/dfuvalues.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagerawbinary.h"
#include "sdk/images/dfuimagetlbinary.h"
#include "sdk/images/tldeviceconfigurationbuilder.h"

namespace tldfu {
namespace {

using testing::dfuStatus;
using testing::ScriptedDfuPort;
namespace wire = dfuwire;

// TEST ONLY: never a device's key. The engine has no key of its own; tests
// install this one in place of the owner's key file.
constexpr DfuUnlockKey kTestOnlyUnlockKey = [] {
  DfuUnlockKey key{};
  // The XOR gives 64 different bytes, from 0xA0 at index 0 to 0x9F at index 63 (0xA0 ^ 0x3F), so a
  // swapped or shortened key changes the response.
  for (size_t index = 0; index < key.size(); ++index) key[index] = static_cast<uint8_t>(0xA0 ^ index);
  return key;
}();

// Every wait returns at once, its time counted: requested waits are honoured
// in virtual time.
class SteppingClock final : public korsdk::SdkClock {
 public:
  // The clock replaces the global one at construction and restores it at destruction, so clocks
  // must be nested and no worker may still be waiting when one goes out of scope.
  SteppingClock() { previous_ = korsdk::setSdkClock(this); }
  ~SteppingClock() { korsdk::setSdkClock(previous_); }
  int64_t NowMs() override { return now_.load(); }
  bool WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, int64_t deadlineMs,
                 const std::function<bool()>& done) override {
    // A wait whose condition already holds is not counted. Otherwise time jumps straight to the
    // deadline: at 1000 with a deadline of 1007, waited_ grows by 7 and now_ becomes 1007.
    if (done()) return true;
    ++waits_;
    waited_ += deadlineMs - now_.load();
    now_ = deadlineMs;
    return done();
  }
  int waits() const { return waits_.load(); }
  int64_t waited() const { return waited_.load(); }

 private:
  korsdk::SdkClock* previous_ = nullptr;
  // The counters are atomic because the worker thread advances them while the test thread reads
  // them.
  std::atomic<int64_t> now_{1000};
  std::atomic<int> waits_{0};
  std::atomic<int64_t> waited_{0};
};

std::vector<uint8_t> patternBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t value = 0x12345678;
  for (uint8_t& byte : bytes) {
    value = value * 1103515245u + 12345u;
    // A fixed seed makes the bytes repeatable. Bits 16 to 23 are taken because the low bits of
    // such a generator repeat after very few steps, which could make a misplaced block look right.
    byte = static_cast<uint8_t>(value >> 16);
  }
  return bytes;
}

std::shared_ptr<DfuImageBase> rawImage(const std::vector<uint8_t>& bytes) {
  auto image = std::make_shared<DfuImageRawBinary>();
  EXPECT_EQ(image->LoadFirmwareFromBuffer(bytes, 0), TLSTATUS_SUCCESS);
  return image;
}

class DfuDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { previousKey_ = setDfuUnlockKeySource([](std::string&) { return kTestOnlyUnlockKey; }); }
  void TearDown() override {
    // The device goes first: its destructor joins a worker that is still running, so none can ask
    // for a key after the test key has been removed.
    device_.reset();
    setDfuUnlockKeySource(std::move(previousKey_));
  }

  ScriptedDfuPort& Open(ScriptedDfuPort::Script script = {}) {
    auto port = std::make_unique<ScriptedDfuPort>(std::move(script));
    // The device owns the port from here on, so the reference stays usable only until the next
    // Open replaces device_ and destroys the old device with its port.
    ScriptedDfuPort& reference = *port;
    device_ = std::make_unique<DfuDevice>();
    EXPECT_EQ(device_->OpenDeviceOnPort(std::move(port), enumerator_, TLDfuEnumeratorType_UsbDfu, 0, 0),
              TLSTATUS_SUCCESS);
    return reference;
  }

  uint32_t WaitForEnd(TLSTATUS* completion = nullptr, uint64_t* current = nullptr, uint64_t* total = nullptr) {
    return testing::waitForUpgradeEnd(*device_, completion, current, total);
  }

  // Runs an upgrade to its end and gives the completion status (0 when Finished).
  TLSTATUS Run(std::shared_ptr<DfuImageBase> image, uint32_t imageType = TLDfuImageType_RawBinary,
               uint32_t target = 0, uint32_t flags = 0) {
    EXPECT_EQ(device_->StartUpgrade(std::move(image), imageType, target, flags), TLSTATUS_SUCCESS);
    TLSTATUS completion = 0;
    const uint32_t state = WaitForEnd(&completion);
    // Holds the two results together: a Finished state must come with success, and a failed one
    // must carry a status that says why.
    EXPECT_EQ(state == TLDfuUpgradeState_Finished, completion == TLSTATUS_SUCCESS);
    return completion;
  }

  DfuEnumeratorPortUsbDfu enumerator_;
  std::unique_ptr<DfuDevice> device_;
  DfuUnlockKeySource previousKey_;
};

// Follows a raw image from start to finish: block sizes, block numbers, the order of requests, the
// flash contents, and the counts before and after the finish.
TEST_F(DfuDeviceTest, DownloadsTheWholeImageInBlocksAndLandsItByteForByte) {
  SteppingClock clock;
  const std::vector<uint8_t> bytes = patternBytes(375496);
  ScriptedDfuPort::Script script;
  script.transferSize = 8192;  // blocks are never longer than 4096 bytes
  ScriptedDfuPort& port = Open(script);
  ASSERT_EQ(Run(rawImage(bytes), TLDfuImageType_RawBinary, 2), TLSTATUS_SUCCESS);

  EXPECT_EQ(port.Flash(2), bytes);
  const std::vector<size_t> sizes = port.BlockSizes();
  ASSERT_EQ(sizes.size(), 92u + 1);  // 91 full blocks, one of 3080 bytes, the zero-length request
  EXPECT_EQ(sizes[0], 4096u);
  // 91 full blocks carry 372736 bytes, so the last block with data has 2760.
  EXPECT_EQ(sizes[91], 375496u - 91 * 4096);
  EXPECT_EQ(sizes[92], 0u);
  const std::vector<uint16_t> numbers = port.BlockNumbers();
  // The numbers run on without a gap, so the closing zero-length request takes number 92.
  for (size_t index = 0; index < numbers.size(); ++index) EXPECT_EQ(numbers[index], index);
  // The log holds "dnload" once for all 92 data blocks, which is why sizes and numbers are checked
  // separately. Without the XMOS flag the target is chosen by alternate setting.
  EXPECT_EQ(port.Calls(), (std::vector<std::string>{"open", "getstate", "altsetting 2", "dnload", "dnload0"}));
  uint32_t state = 0;
  uint64_t current = 0, total = 0;
  ASSERT_EQ(device_->GetUpgradeStatus(&state, &current, &total, nullptr), TLSTATUS_SUCCESS);
  EXPECT_EQ(current, 375496u);
  EXPECT_EQ(total, 375496u);
  // The byte counts have to be read before this call, since finishing returns the state to Idle
  // and clears them.
  EXPECT_EQ(device_->FinishUpgrade(0), TLSTATUS_SUCCESS);
  ASSERT_EQ(device_->GetUpgradeStatus(&state, &current, &total, nullptr), TLSTATUS_SUCCESS);
  EXPECT_EQ(state, TLDfuUpgradeState_Idle);
  EXPECT_EQ(current, 0u);
}

// 4096 bytes fill exactly four blocks of 1024, so no short block marks the end. The download still
// has to close with an empty request, numbered 4.
TEST_F(DfuDeviceTest, APayloadOfWholeBlocksEndsWithTheZeroLengthRequestOfTheNextNumber) {
  ScriptedDfuPort::Script script;
  script.transferSize = 1024;
  ScriptedDfuPort& port = Open(script);
  ASSERT_EQ(Run(rawImage(patternBytes(4096))), TLSTATUS_SUCCESS);
  EXPECT_EQ(port.BlockSizes(), (std::vector<size_t>{1024, 1024, 1024, 1024, 0}));
  EXPECT_EQ(port.BlockNumbers(), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
}

TEST_F(DfuDeviceTest, BlockNumbersWrapAfter65535AndTheBytesStillLandInOrder) {
  ScriptedDfuPort::Script script;
  script.transferSize = 8;
  ScriptedDfuPort& port = Open(script);
  // 524308 bytes in blocks of 8 make 65538 full blocks and one of 4 bytes. The block number has 16
  // bits, so the block at index 65536 is sent as 0, the last as 2 and the empty request as 3.
  const std::vector<uint8_t> bytes = patternBytes(512 * 1024 + 20);  // 65539 blocks
  ASSERT_EQ(Run(rawImage(bytes)), TLSTATUS_SUCCESS);
  EXPECT_EQ(port.Flash(0), bytes);
  const std::vector<uint16_t> numbers = port.BlockNumbers();
  ASSERT_EQ(numbers.size(), 65539u + 1);
  EXPECT_EQ(numbers[65535], 65535);
  EXPECT_EQ(numbers[65536], 0);
  EXPECT_EQ(numbers[65538], 2);
  EXPECT_EQ(numbers.back(), 3);
}

TEST_F(DfuDeviceTest, BusyPollsWaitTheDevicesTimeAndSyncIsRepolledAtOnce) {
  SteppingClock clock;
  ScriptedDfuPort::Script script;
  script.transferSize = 64;
  // Block 0: busy twice (7 ms, then 9 ms), then sync, which is asked again
  // at once; block 1: idle.
  script.blockStatus = {dfuStatus(wire::kDfuDnbusy, 7), dfuStatus(wire::kDfuDnbusy, 9),
                        dfuStatus(wire::kDfuDnloadSync, 500), dfuStatus(wire::kDfuDnloadIdle)};
  ScriptedDfuPort& port = Open(script);
  ASSERT_EQ(Run(rawImage(patternBytes(100))), TLSTATUS_SUCCESS);
  // Only the two busy answers cost time, 7 + 9 = 16 ms; the 500 ms that came with the sync answer
  // are not waited.
  EXPECT_EQ(clock.waits(), 2);
  EXPECT_EQ(clock.waited(), 16);
  // Block 0 uses up all four scripted answers. The last one, idle, is then repeated for block 1,
  // and the manifestation asks once more.
  EXPECT_EQ(port.GetStatusCount(), 4u + 1 + 1);  // block 0, block 1, manifestation
}

// The statuses a case's device answers with after its blocks and in its
// manifestation (the port's own when the case names none there).
ScriptedDfuPort::Script statusScript(const std::deque<DfuStatus>& blockStatus,
                                     const std::deque<DfuStatus>& manifestStatus, bool tolerant) {
  ScriptedDfuPort::Script script;
  script.blockStatus = blockStatus;
  if (!manifestStatus.empty()) script.manifestStatus = manifestStatus;
  script.manifestationTolerant = tolerant;
  return script;
}

// Each case sends a single block of 10 bytes, so the outcome depends only on the scripted answers
// and on whether the device is manifestation tolerant.
TEST_F(DfuDeviceTest, DownloadAndManifestationAnswersEndTheUpgradeAsTheyShould) {
  struct Case {
    const char* what;
    std::deque<DfuStatus> blockStatus;
    std::deque<DfuStatus> manifestStatus;
    bool tolerant;
    TLSTATUS expected;
    // Counts waits on the clock and not status requests, which shows that the sync cases are asked
    // again without a pause.
    int waits;
  };
  // The last scripted answer repeats, so one busy entry means busy for ever: 50 waits use up the
  // default poll limit and the next busy answer times out. One sync is tolerated, a second in a
  // row is an invalid state. A device error is reported as TLSTATUS_DFU_STATUS_ERROR plus its
  // bStatus, such as + 7. A device that is not tolerant may never reach dfuIDLE again, so its
  // upgrade succeeds after the one manifestation wait.
  const std::vector<Case> cases = {
      {"busy 51 times", {dfuStatus(wire::kDfuDnbusy, 1)}, {dfuStatus(wire::kDfuIdle)}, true, TLSTATUS_TIMEOUT, 50},
      {"sync twice", {dfuStatus(wire::kDfuDnloadSync)}, {dfuStatus(wire::kDfuIdle)}, true,
       TLSTATUS_INVALID_DEVICE_STATE, 0},
      {"error errVERIFY", {dfuStatus(wire::kDfuError, 0, 7)}, {}, true, TLSTATUS_DFU_STATUS_ERROR + 7, 0},
      {"idle after a block", {dfuStatus(wire::kDfuIdle)}, {}, true, TLSTATUS_INVALID_DEVICE_STATE, 0},
      {"not tolerant, manifest", {dfuStatus(wire::kDfuDnloadIdle)}, {dfuStatus(wire::kDfuManifest, 40)}, false,
       TLSTATUS_SUCCESS, 1},
      {"tolerant, manifest then idle", {dfuStatus(wire::kDfuDnloadIdle)},
       {dfuStatus(wire::kDfuManifest, 5), dfuStatus(wire::kDfuManifest, 5), dfuStatus(wire::kDfuIdle)}, true,
       TLSTATUS_SUCCESS, 2},
      {"manifest for ever", {dfuStatus(wire::kDfuDnloadIdle)}, {dfuStatus(wire::kDfuManifest, 1)}, true,
       TLSTATUS_TIMEOUT, 50},
      {"manifest sync twice", {dfuStatus(wire::kDfuDnloadIdle)}, {dfuStatus(wire::kDfuManifestSync)}, true,
       TLSTATUS_INVALID_DEVICE_STATE, 0},
      {"manifest sync then idle", {dfuStatus(wire::kDfuDnloadIdle)},
       {dfuStatus(wire::kDfuManifestSync), dfuStatus(wire::kDfuIdle)}, true, TLSTATUS_SUCCESS, 0},
      {"wait reset", {dfuStatus(wire::kDfuDnloadIdle)}, {dfuStatus(wire::kDfuManifestWaitReset)}, true,
       TLSTATUS_INVALID_DEVICE_STATE, 0},
      {"error in manifestation", {dfuStatus(wire::kDfuDnloadIdle)}, {dfuStatus(wire::kDfuError, 0, 0x0A)}, true,
       TLSTATUS_DFU_STATUS_ERROR + 0x0A, 0},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    // A new clock for each case starts the count at zero. The previous case's device still exists
    // at this point, but its upgrade has already ended.
    SteppingClock clock;
    Open(statusScript(testCase.blockStatus, testCase.manifestStatus, testCase.tolerant));
    EXPECT_EQ(Run(rawImage(patternBytes(10))), testCase.expected);
    EXPECT_EQ(clock.waits(), testCase.waits);
  }
}

// Checks the ways an answer can end an upgrade early and, for each, how far the byte count, the
// flash and the virtual time had got.
TEST_F(DfuDeviceTest, AStatusOtherThanOkOrAWaitPastTheBoundsFailsTheUpgradeAndNothingMoreIsTaken) {
  constexpr uint32_t kLongest = DfuDevice::kMaxPollWaitMs;
  constexpr uint8_t kErrWrite = 3;
  constexpr uint8_t kErrProg = 7;
  struct Case {
    const char* what;
    std::deque<DfuStatus> blockStatus;
    std::deque<DfuStatus> manifestStatus;
    bool tolerant;
    TLSTATUS expected;
    int waits;
    int64_t waitedMs;
    // The count moves only when a block's status is good, so after a refused block it is one block
    // behind what was sent.
    uint64_t accepted;  // bytes the host counts as taken
    size_t sent;        // bytes the device was sent
    bool aborted;       // DFU_ABORT brought the device back to dfuIDLE
  };
  // Three blocks of 64, 64 and 22 bytes.
  const std::vector<Case> cases = {
      {"errWRITE in dfuDNLOAD-IDLE after block 0", {dfuStatus(wire::kDfuDnloadIdle, 0, kErrWrite)}, {}, true,
       TLSTATUS_DFU_STATUS_ERROR + kErrWrite, 0, 0, 0, 64, true},
      {"errPROG in dfuDNLOAD-IDLE after block 1",
       {dfuStatus(wire::kDfuDnloadIdle), dfuStatus(wire::kDfuDnloadIdle, 0, kErrProg)}, {}, true,
       TLSTATUS_DFU_STATUS_ERROR + kErrProg, 0, 0, 64, 128, true},
      {"errWRITE while busy", {dfuStatus(wire::kDfuDnbusy, 5, kErrWrite)}, {}, true,
       TLSTATUS_DFU_STATUS_ERROR + kErrWrite, 0, 0, 0, 64, true},
      {"errVERIFY with dfuIDLE after manifestation", {dfuStatus(wire::kDfuDnloadIdle)},
       {dfuStatus(wire::kDfuIdle, 0, 7)}, true, TLSTATUS_DFU_STATUS_ERROR + 7, 0, 0, 150, 150, true},
      {"busy at the longest bwPollTimeout", {dfuStatus(wire::kDfuDnbusy, 0xFFFFFF)}, {}, true, TLSTATUS_TIMEOUT, 0, 0,
       0, 64, false},
      {"busy one step past the longest wait", {dfuStatus(wire::kDfuDnbusy, kLongest + 1)}, {}, true, TLSTATUS_TIMEOUT,
       0, 0, 0, 64, false},
      {"busy 10 s for ever", {dfuStatus(wire::kDfuDnbusy, 10000)}, {}, true, TLSTATUS_TIMEOUT, 30, 300000, 0, 64,
       false},
      {"busy the longest wait twice, then idle",
       {dfuStatus(wire::kDfuDnbusy, kLongest), dfuStatus(wire::kDfuDnbusy, kLongest), dfuStatus(wire::kDfuDnloadIdle)},
       {}, true, TLSTATUS_SUCCESS, 2, 2 * kLongest, 150, 150, false},
      {"manifestation at the longest bwPollTimeout", {dfuStatus(wire::kDfuDnloadIdle)},
       {dfuStatus(wire::kDfuManifest, 0xFFFFFF)}, true, TLSTATUS_TIMEOUT, 0, 0, 150, 150, false},
      {"manifestation at the longest wait for ever", {dfuStatus(wire::kDfuDnloadIdle)},
       {dfuStatus(wire::kDfuManifest, kLongest)}, true, TLSTATUS_TIMEOUT, 2, 2 * kLongest, 150, 150, false},
      {"not tolerant, manifestation at the longest bwPollTimeout", {dfuStatus(wire::kDfuDnloadIdle)},
       {dfuStatus(wire::kDfuManifest, 0xFFFFFF)}, false, TLSTATUS_TIMEOUT, 0, 0, 150, 150, false},
  };
  const std::vector<uint8_t> bytes = patternBytes(150);
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    SteppingClock clock;
    ScriptedDfuPort::Script script = statusScript(testCase.blockStatus, testCase.manifestStatus, testCase.tolerant);
    script.transferSize = 64;
    ScriptedDfuPort& port = Open(script);
    // Started directly and not through Run, because the accepted byte count is needed along with
    // the completion status.
    EXPECT_EQ(device_->StartUpgrade(rawImage(bytes), TLDfuImageType_RawBinary, 0, 0), TLSTATUS_SUCCESS);
    TLSTATUS completion = 0;
    uint64_t current = 0;
    const uint32_t state = WaitForEnd(&completion, &current);
    EXPECT_EQ(state, testCase.expected == TLSTATUS_SUCCESS ? TLDfuUpgradeState_Finished : TLDfuUpgradeState_Failed);
    EXPECT_EQ(completion, testCase.expected);
    EXPECT_EQ(clock.waits(), testCase.waits);
    EXPECT_EQ(clock.waited(), testCase.waitedMs);
    EXPECT_EQ(current, testCase.accepted);
    // The port stores a block before its status is asked for, so the flash also holds the block
    // that was then refused.
    EXPECT_EQ(port.Flash(0), std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(testCase.sent)));
    const std::vector<std::string> calls = port.Calls();
    // The abort has to be the last request: nothing more may be sent once the device has been
    // brought back.
    EXPECT_EQ(!calls.empty() && calls.back() == "abort", testCase.aborted);
  }
}

// The device sets the number of blocks through wTransferSize, so the bounds
// of one block never end an upgrade that is busy once a block: the busy time
// of the whole download has its own bound. One-byte blocks, each busy once.
TEST_F(DfuDeviceTest, BusyOnceABlockOnSmallBlocksIsBoundedForTheWholeDownload) {
  constexpr uint32_t kLongest = DfuDevice::kMaxPollWaitMs;
  // 2400000 / 120000 gives 20 blocks that can each be busy for the longest single wait.
  constexpr uint64_t kBlocksWithin = DfuDevice::kMaxDownloadBusyMs / kLongest;
  struct Case {
    const char* what;
    uint32_t pollTimeoutMs;
    TLSTATUS expected;
    uint64_t accepted;  // bytes the host counts as taken
    size_t sent;        // bytes the device was sent
  };
  // Four bytes more than the bound allows, 24 in all, so the download has to be cut off before the
  // image ends.
  const std::vector<uint8_t> bytes = patternBytes(kBlocksWithin + 4);
  const std::vector<Case> cases = {
      {"the longest wait once a block", kLongest, TLSTATUS_TIMEOUT, kBlocksWithin, kBlocksWithin + 1},
      {"a short wait once a block", 100, TLSTATUS_SUCCESS, bytes.size(), bytes.size()},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    SteppingClock clock;
    ScriptedDfuPort::Script script;
    script.transferSize = 1;
    // The script's default answers have to go, or they would come before the busy and idle pair
    // that each block needs.
    script.blockStatus.clear();
    for (size_t block = 0; block < bytes.size(); ++block) {
      script.blockStatus.push_back(dfuStatus(wire::kDfuDnbusy, testCase.pollTimeoutMs));
      script.blockStatus.push_back(dfuStatus(wire::kDfuDnloadIdle));
    }
    ScriptedDfuPort& port = Open(script);
    EXPECT_EQ(device_->StartUpgrade(rawImage(bytes), TLDfuImageType_RawBinary, 0, 0), TLSTATUS_SUCCESS);
    TLSTATUS completion = 0;
    uint64_t current = 0;
    const uint32_t state = WaitForEnd(&completion, &current);
    EXPECT_EQ(state, testCase.expected == TLSTATUS_SUCCESS ? TLDfuUpgradeState_Finished : TLDfuUpgradeState_Failed);
    EXPECT_EQ(completion, testCase.expected);
    EXPECT_EQ(current, testCase.accepted);
    EXPECT_EQ(port.Flash(0), std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(testCase.sent)));
    // The wait that was refused adds nothing, so the time is the number of accepted blocks times
    // the poll time-out.
    EXPECT_EQ(clock.waited(), int64_t(testCase.accepted) * testCase.pollTimeoutMs);
  }
}

// Microseconds that do not start on a millisecond: a wait reckoned in whole
// milliseconds ends early here, as it did on the real clock.
class FractionalClock final : public korsdk::SdkClock {
 public:
  FractionalClock() { previous_ = korsdk::setSdkClock(this); }
  ~FractionalClock() { korsdk::setSdkClock(previous_); }
  // The division drops the fraction: at the starting 1000500 microseconds this returns 1000.
  int64_t NowMs() override { return nowUs_.load() / 1000; }
  bool WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, int64_t deadlineMs,
                 const std::function<bool()>& done) override {
    if (done()) return true;
    // A deadline worked out from NowMs shows its error here. For a 1 ms wait begun at 1000500 the
    // deadline is 1001 ms, and only 500 microseconds are recorded.
    Advance(std::max<int64_t>(0, deadlineMs * 1000 - nowUs_.load()));
    return done();
  }
  bool WaitAtLeastUs(std::unique_lock<std::mutex>&, std::condition_variable&, int64_t microseconds,
                     const std::function<bool()>& done) override {
    if (done()) return true;
    // Takes the full duration from the exact current time, so nothing is lost to rounding.
    Advance(microseconds);
    return done();
  }
  std::vector<int64_t> Waits() const {
    // The worker appends to this vector while it runs, so the copy is made under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return waitsUs_;
  }

 private:
  void Advance(int64_t microseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    waitsUs_.push_back(microseconds);
    nowUs_ += microseconds;
  }
  korsdk::SdkClock* previous_ = nullptr;
  std::atomic<int64_t> nowUs_{1000500};
  mutable std::mutex mutex_;
  std::vector<int64_t> waitsUs_;
};

// The waits of 1 and 7 ms belong to block 0 and the 3 ms to the manifestation. Each must be
// recorded at full length in microseconds, although the clock starts half a millisecond off.
TEST_F(DfuDeviceTest, EveryPollWaitLastsAtLeastTheDevicesTimeEvenOffTheMillisecond) {
  FractionalClock clock;
  ScriptedDfuPort::Script script;
  script.transferSize = 64;
  script.blockStatus = {dfuStatus(wire::kDfuDnbusy, 1), dfuStatus(wire::kDfuDnbusy, 7), dfuStatus(wire::kDfuDnloadIdle)};
  script.manifestStatus = {dfuStatus(wire::kDfuManifest, 3), dfuStatus(wire::kDfuIdle)};
  Open(script);
  ASSERT_EQ(Run(rawImage(patternBytes(100))), TLSTATUS_SUCCESS);
  EXPECT_EQ(clock.Waits(), (std::vector<int64_t>{1000, 7000, 3000}));
}

// Checks the requests that lead from the reported state to dfuIDLE, before a target is selected.
TEST_F(DfuDeviceTest, TheDeviceIsBroughtToDfuIdleFirst) {
  struct Case {
    std::deque<uint8_t> states;
    std::vector<std::string> calls;
    TLSTATUS expected;
  };
  // An error state is cleared and an unfinished transfer is aborted, then the state is read again
  // and must be dfuIDLE. If it is not, as in the third case, the upgrade ends without another
  // attempt. An application state gets no such request and fails at once.
  const std::vector<Case> cases = {
      {{wire::kDfuError, wire::kDfuIdle}, {"open", "getstate", "clrstatus", "getstate", "altsetting 0"}, 0},
      {{wire::kDfuDnloadIdle, wire::kDfuIdle}, {"open", "getstate", "abort", "getstate", "altsetting 0"}, 0},
      {{wire::kDfuUploadIdle, wire::kDfuError}, {"open", "getstate", "abort", "getstate"},
       TLSTATUS_INVALID_DEVICE_STATE},
      {{wire::kAppIdle}, {"open", "getstate"}, TLSTATUS_INVALID_DEVICE_STATE},
  };
  for (const Case& testCase : cases) {
    ScriptedDfuPort::Script script;
    script.states = testCase.states;
    ScriptedDfuPort& port = Open(script);
    EXPECT_EQ(Run(rawImage(patternBytes(10))), testCase.expected);
    std::vector<std::string> calls = port.Calls();
    // Only the beginning is compared, because a case that succeeds goes on to the download. A log
    // that is too short keeps its length and still fails the comparison.
    calls.resize(std::min(calls.size(), testCase.calls.size()));
    EXPECT_EQ(calls, testCase.calls);
  }
}

// Covers the longest route through an upgrade: selection by the XMOS extension, the metadata
// check, the unlock, then the blocks.
TEST_F(DfuDeviceTest, ATlImageIsCheckedByTheDeviceAndTheTargetUnlockedBeforeTheDownload) {
  std::vector<uint8_t> bytes;
  ASSERT_EQ(TLBuildSerialNumberDeviceConfig(bytes, 3, u"SN0042"), TLSTATUS_SUCCESS);
  auto image = std::make_shared<DfuImageTlBinary>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(bytes, 0), TLSTATUS_SUCCESS);
  ScriptedDfuPort& port = Open();
  ASSERT_EQ(Run(image, TLDfuImageType_TlBinary, 3,
                TLDFU_UPGRADE_FLAG_UNLOCK_TARGET | TLDFU_UPGRADE_FLAG_USE_XMOS_DFU_EXTENSIONS),
            TLSTATUS_SUCCESS);
  // The XMOS flag puts "selectimage 3" where other tests show an alternate setting. D1 and D2
  // appear here for a TL image; a raw image that asks for the unlock goes from the selection
  // straight to D3, as the access-denied cases show.
  EXPECT_EQ(port.Calls(), (std::vector<std::string>{"open", "getstate", "selectimage 3", "D1", "D2", "D3", "D4",
                                                     "dnload", "dnload0"}));
  // The device is given just the first 60 bytes of the image to judge, before any block is sent.
  EXPECT_EQ(port.StoredHeader(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60));
  EXPECT_EQ(port.Flash(3), bytes);
  // The response is HMAC-SHA256 of the 64-byte challenge under the key.
  DfuUnlockToken token{};
  // Rebuilds the token the port hands out by default: byte 0 is the size, 80, the key generation
  // in byte 1 stays 0, and the 64 challenge bytes start at offset 16, so 16 + 64 fills the token.
  // The challenge runs from 48 at byte 16 to 237 at byte 79.
  token[0] = 80;
  for (size_t index = 16; index < token.size(); ++index) token[index] = static_cast<uint8_t>(index * 3);
  std::array<uint8_t, 32> expected{};
  // Only the challenge is hashed, hence the offset of 16; the token's first 16 bytes take no part
  // in the response.
  ASSERT_EQ(UsbKitGet()->hmacSha256(kTestOnlyUnlockKey.data(), 64, token.data() + 16, 64, expected.data()),
            usbkit::kOk);
  EXPECT_EQ(port.UnlockResponse(), std::vector<uint8_t>(expected.begin(), expected.end()));
}

// The code the device gives as its reason must come through unchanged as the completion status,
// and no block may have been written by then.
TEST_F(DfuDeviceTest, AnIncompatibleImageEndsWithTheDevicesReason) {
  std::vector<uint8_t> bytes;
  ASSERT_EQ(TLBuildSerialNumberDeviceConfig(bytes, 0, u"SN1"), TLSTATUS_SUCCESS);
  auto image = std::make_shared<DfuImageTlBinary>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(bytes, 0), TLSTATUS_SUCCESS);
  ScriptedDfuPort::Script script;
  script.compatibility = 0xEE000123;
  ScriptedDfuPort& port = Open(script);
  EXPECT_EQ(Run(image, TLDfuImageType_TlBinary), 0xEE000123u);
  EXPECT_TRUE(port.Flash(0).empty());
}

// Three different causes lead to one status, so the request log is what tells them apart: it shows
// how far the unlock got before it was given up.
TEST_F(DfuDeviceTest, AnUnlockThatCannotBeAnsweredIsAccessDenied) {
  struct Case {
    const char* what;
    uint8_t size;
    uint8_t generation;
    bool haveKey;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"token size 79", 79, 0, true, {"open", "getstate", "altsetting 0", "D3"}},
      {"key generation 1", 80, 1, true, {"open", "getstate", "altsetting 0", "D3"}},
      // Without a key the device is not even asked for a challenge.
      {"no key file", 80, 0, false, {"open", "getstate", "altsetting 0"}},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    if (!testCase.haveKey) {
      // Replaces the fixture's key and stays installed for the rest of the test, so the plain
      // update at the end also runs without one. TearDown restores the earlier source.
      setDfuUnlockKeySource([](std::string& problem) -> std::optional<DfuUnlockKey> {
        problem = "no unlock key";
        return std::nullopt;
      });
    }
    ScriptedDfuPort& port = Open();
    DfuUnlockToken token{};
    // The token is set after the open but before the upgrade starts, since the worker fetches it
    // while it runs.
    token[0] = testCase.size;
    token[1] = testCase.generation;
    port.SetToken(token);
    EXPECT_EQ(Run(rawImage(patternBytes(10)), TLDfuImageType_RawBinary, 0, TLDFU_UPGRADE_FLAG_UNLOCK_TARGET),
              TLSTATUS_ACCESS_DENIED);
    EXPECT_EQ(port.Calls(), testCase.calls);
  }
  // A target that needs no unlock still updates without a key.
  ScriptedDfuPort& port = Open();
  EXPECT_EQ(Run(rawImage(patternBytes(10))), TLSTATUS_SUCCESS);
  EXPECT_EQ(port.Flash(0).size(), 10u);
}

// With a transfer size of 0 no block could carry a byte, so the upgrade has to end before the
// first request.
TEST_F(DfuDeviceTest, ADeviceThatGivesNoBlockSizeFailsInsteadOfSpinning) {
  ScriptedDfuPort::Script script;
  script.transferSize = 0;
  ScriptedDfuPort& port = Open(script);
  EXPECT_EQ(Run(rawImage(patternBytes(10))), TLSTATUS_INVALID_DESCRIPTOR);
  EXPECT_TRUE(port.BlockSizes().empty());
}

// An image that claims more bytes than it gives.
class ShortReadImage final : public DfuImageRawBinary {
 public:
  TLSTATUS ReadFromImage(std::span<uint8_t> destination, uint64_t position, uint64_t& bytesRead) const override {
    // The image still reports its full 100 bytes, but from position 16 on a read succeeds with no
    // bytes. A loop that trusted the success alone would never advance.
    if (position >= 16) {
      bytesRead = 0;
      return TLSTATUS_SUCCESS;
    }
    // first(16) needs a destination of at least 16 bytes, so this image does not suit a script
    // with a smaller transfer size.
    return DfuImageRawBinary::ReadFromImage(destination.first(16), position, bytesRead);
  }
};

TEST_F(DfuDeviceTest, ABlockReadOfNoBytesFailsInsteadOfSpinning) {
  auto image = std::make_shared<ShortReadImage>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(patternBytes(100), 0), TLSTATUS_SUCCESS);
  ScriptedDfuPort& port = Open();
  EXPECT_EQ(Run(image), TLSTATUS_INVALID_DATA);
  // The first block has the length that was really read, 16 bytes. The empty second read then ends
  // the upgrade, and no zero-length request tells the device that the image is complete.
  EXPECT_EQ(port.BlockSizes(), (std::vector<size_t>{16}));
}

// The device asks for a minute between polls and the clock never moves: a
// finish must not wait it out.
TEST_F(DfuDeviceTest, FinishDuringABusyWaitStopsAtOnceWithAnAbort) {
  korsdk::testing::ManualClock clock;
  ScriptedDfuPort::Script script;
  script.blockStatus = {dfuStatus(wire::kDfuDnbusy, DfuDevice::kMaxPollWaitMs)};
  ScriptedDfuPort& port = Open(script);
  ASSERT_EQ(device_->StartUpgrade(rawImage(patternBytes(10000)), TLDfuImageType_RawBinary, 0, 0), TLSTATUS_SUCCESS);
  // The worker needs real time to reach its wait, so the test looks every millisecond, up to 5000
  // times. Finishing earlier could stop the worker before the wait this test is about.
  for (int slice = 0; slice < 5000 && clock.Waiters() == 0; ++slice) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(clock.Waiters(), 1);
  // The upgrade was still running, so finishing it reports the abort; an upgrade that has already
  // failed finishes with success.
  EXPECT_EQ(device_->FinishUpgrade(0), TLSTATUS_ABORTED);
  EXPECT_EQ(port.Calls().back(), "abort");
  // Starting values that cannot be the right answer prove that the call really wrote both results.
  uint32_t state = 9;
  uint64_t current = 1;
  ASSERT_EQ(device_->GetUpgradeStatus(&state, &current, nullptr, nullptr), TLSTATUS_SUCCESS);
  EXPECT_EQ(state, TLDfuUpgradeState_Idle);
  EXPECT_EQ(current, 0u);
  // The same for close, in the manifestation's wait.
  ScriptedDfuPort::Script manifest;
  manifest.manifestStatus = {dfuStatus(wire::kDfuManifest, DfuDevice::kMaxPollWaitMs)};
  // Replaces the first device under the same clock, which by now has no waiter left, so the loop
  // below sees only the new worker.
  Open(manifest);
  ASSERT_EQ(device_->StartUpgrade(rawImage(patternBytes(10)), TLDfuImageType_RawBinary, 0, 0), TLSTATUS_SUCCESS);
  for (int slice = 0; slice < 5000 && clock.Waiters() == 0; ++slice) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(clock.Waiters(), 1);
  device_->RequestCloseDevice();
  // Closing joins the worker, so its wait must be over by the time the call returns and no second
  // loop is needed.
  EXPECT_EQ(clock.Waiters(), 0);
  EXPECT_EQ(device_->FinishUpgrade(0), TLSTATUS_INVALID_DEVICE_STATE);
}

// Holds a transfer open to show that a status call returns during it, and that the upgrade lives
// on the device's own reference to the image.
TEST_F(DfuDeviceTest, StatusPollsNeverWaitForATransferAndAnUnloadedImageStillCompletes) {
  ScriptedDfuPort& port = Open();
  // The gate must be closed before the start, or the worker could pass its first block before the
  // test looks.
  port.CloseDownloadGate();
  const std::vector<uint8_t> bytes = patternBytes(20000);
  std::shared_ptr<DfuImageBase> image = rawImage(bytes);
  ASSERT_EQ(device_->StartUpgrade(image, TLDfuImageType_RawBinary, 0, 0), TLSTATUS_SUCCESS);
  image.reset();  // the caller unloads its image while the upgrade runs
  // From here the worker is known to be inside a transfer. If it held the status lock there, the
  // next call would hang until the gate opens.
  ASSERT_TRUE(port.WaitUntilDownloadBlocked());
  uint32_t state = 0;
  uint64_t total = 0;
  ASSERT_EQ(device_->GetUpgradeStatus(&state, nullptr, &total, nullptr), TLSTATUS_SUCCESS);
  EXPECT_EQ(state, TLDfuUpgradeState_InProgress);
  EXPECT_EQ(total, 20000u);
  port.OpenDownloadGate();
  EXPECT_EQ(WaitForEnd(), TLDfuUpgradeState_Finished);
  EXPECT_EQ(port.Flash(0), bytes);
}

// Goes through the refusals one device at a time: wrong run mode, a reboot the device rejects, bad
// arguments, calls during an unfinished upgrade, and a device that cannot download.
TEST_F(DfuDeviceTest, StartAndRebootAreRefusedWhereTheDeviceCannotDoThem) {
  ScriptedDfuPort::Script application;
  application.runMode = TLDfuRunMode_Application;
  Open(application);
  EXPECT_EQ(device_->StartUpgrade(rawImage(patternBytes(10)), 1, 0, 0), TLSTATUS_WRONG_DEVICE_STATE);
  EXPECT_EQ(device_->RebootDevice(TLDfuRunMode_Application, 0), TLSTATUS_ALREADY_DONE);
  EXPECT_EQ(device_->RebootDevice(TLDfuRunMode_Bootloader, 2), TLSTATUS_INVALID_PARAMETER);

  ScriptedDfuPort::Script refused;
  refused.rebootResult = 31;  // the device stalled the request
  Open(refused);
  // The port's own result is passed on as it is, and the failed reboot must leave the run mode as
  // it was.
  EXPECT_EQ(device_->RebootDevice(TLDfuRunMode_Application, 0), 31u);
  uint32_t runMode = 0;
  ASSERT_EQ(device_->GetDevicePropertyUint(TLDfuDeviceProperty_CurrentRunMode, runMode), TLSTATUS_SUCCESS);
  EXPECT_EQ(runMode, TLDfuRunMode_Bootloader);  // still usable where it was

  ScriptedDfuPort::Script bootloader;
  bootloader.blockStatus = {dfuStatus(wire::kDfuError, 0, 3)};
  Open(bootloader);
  // Target ids end at 255, so 256 is the first one refused. The flag value 4 in the next call is
  // refused in the same way, and neither call leaves an upgrade behind, as the valid start after
  // them shows.
  EXPECT_EQ(device_->StartUpgrade(rawImage(patternBytes(10)), 1, 256, 0), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(device_->StartUpgrade(rawImage(patternBytes(10)), 1, 0, 4), TLSTATUS_INVALID_PARAMETER);
  ASSERT_EQ(device_->StartUpgrade(rawImage(patternBytes(10)), 1, 0, 0), TLSTATUS_SUCCESS);
  // The answer does not depend on timing: whether the first upgrade is still running or has
  // already failed, it blocks another start until it is finished.
  EXPECT_EQ(device_->StartUpgrade(rawImage(patternBytes(10)), 1, 0, 0), TLSTATUS_NOT_ALLOWED);
  EXPECT_EQ(WaitForEnd(), TLDfuUpgradeState_Failed);
  // A failed upgrade also blocks a reboot until FinishUpgrade has collected it.
  EXPECT_EQ(device_->RebootDevice(TLDfuRunMode_Application, 0), TLSTATUS_NOT_ALLOWED);
  EXPECT_EQ(device_->FinishUpgrade(0), TLSTATUS_SUCCESS);  // a failed upgrade finishes with 0
  ASSERT_EQ(device_->RebootDevice(TLDfuRunMode_Application, 0), TLSTATUS_SUCCESS);
  // After a successful reboot this object no longer serves the device: starts and property reads
  // are refused alike.
  EXPECT_EQ(device_->StartUpgrade(rawImage(patternBytes(10)), 1, 0, 0), TLSTATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(device_->GetDevicePropertyUint(TLDfuDeviceProperty_CurrentRunMode, runMode),
            TLSTATUS_INVALID_DEVICE_STATE);

  ScriptedDfuPort::Script cannot;
  cannot.canDownload = false;
  Open(cannot);
  EXPECT_EQ(device_->StartUpgrade(rawImage(patternBytes(10)), 1, 0, 0), TLSTATUS_NOT_SUPPORTED);
  EXPECT_EQ(device_->OpenDeviceOnPort(std::make_unique<ScriptedDfuPort>(ScriptedDfuPort::Script{}), enumerator_,
                                      TLDfuEnumeratorType_UsbDfu, 0, TLDFU_DEVICE_FLAG_USE_XMOS_DFU_EXTENSIONS),
            TLSTATUS_INVALID_PARAMETER);
}

// A private folder for key files, removed afterwards.
class UnlockKeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "dfukeyXXXXXX";
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // writable buffer.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so a new file name used by a test has to be added to
    // this list.
    for (const char* name : {"/key", "/link", "/fifo"}) ::unlink((folder_ + name).c_str());
    ::rmdir(folder_.c_str());
  }
  // Every call replaces the same file and returns the same path, so an earlier key is gone once
  // the next one is written.
  std::string Write(const std::string& text, mode_t mode) {
    const std::string path = folder_ + "/key";
    ::unlink(path.c_str());
    // O_EXCL makes sure the file is new. It is created with 0600 and given its final mode by
    // chmod, because the umask could strip bits from a mode passed to open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::string folder_;
};

// Starts from a file that is accepted and then changes one property at a time, so each refusal has
// one cause. The message is checked where it has to name that cause.
TEST_F(UnlockKeyFileTest, OnlyAnOwnerOnlyFileOf128HexDigitsGivesAKey) {
  std::string hex;
  for (uint8_t byte : kTestOnlyUnlockKey) hex += fmt::format("{:02x}", byte);
  std::string problem;
  // The newline makes 129 characters; white space at the end is removed before the length is
  // checked.
  std::optional<DfuUnlockKey> key = readDfuUnlockKeyFile(Write(hex + "\n", 0600), problem);
  ASSERT_TRUE(key.has_value()) << problem;
  EXPECT_EQ(*key, kTestOnlyUnlockKey);

  EXPECT_FALSE(readDfuUnlockKeyFile(Write(hex, 0640), problem).has_value());
  EXPECT_NE(problem.find("group or others"), std::string::npos);
  // Dropping one byte leaves 126 digits and fails on length, while 128 times "g" has the right
  // length and fails on the digits.
  EXPECT_FALSE(readDfuUnlockKeyFile(Write(hex.substr(2), 0600), problem).has_value());
  EXPECT_FALSE(readDfuUnlockKeyFile(Write(std::string(128, 'g'), 0600), problem).has_value());
  // The file behind the link is a good key, so the refusal can only come from the link.
  const std::string target = Write(hex, 0600);
  ASSERT_EQ(::symlink(target.c_str(), (folder_ + "/link").c_str()), 0);
  EXPECT_FALSE(readDfuUnlockKeyFile(folder_ + "/link", problem).has_value());
  EXPECT_NE(problem.find("refused: " + folder_ + "/link is a link"), std::string::npos) << problem;
  EXPECT_FALSE(readDfuUnlockKeyFile(folder_ + "/missing", problem).has_value());
  EXPECT_NE(problem.find("no unlock key"), std::string::npos);
  // Neither a pipe nor a folder is read, and a pipe with no writer never
  // holds the caller up.
  ASSERT_EQ(::mkfifo((folder_ + "/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(readDfuUnlockKeyFile(folder_ + "/fifo", problem).has_value());
  EXPECT_NE(problem.find("not a regular file"), std::string::npos);
  EXPECT_FALSE(readDfuUnlockKeyFile(folder_, problem).has_value());
  EXPECT_NE(problem.find("not a regular file"), std::string::npos);
  EXPECT_FALSE(readDfuUnlockKeyFile(Write("", 0600), problem).has_value());
  // 64 digits, a space and 63 more digits make 128 characters again, so the length passes and the
  // space fails as a digit: white space is forgiven only at the end.
  EXPECT_FALSE(readDfuUnlockKeyFile(Write(hex.substr(0, 64) + " " + hex.substr(65), 0600), problem).has_value());
  EXPECT_FALSE(readDfuUnlockKeyFile(Write(hex + hex, 0600), problem).has_value());
}

}  // namespace
}  // namespace tldfu
