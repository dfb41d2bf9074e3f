// The engine's handle tables, argument checks, enumeration retries and call
// trace, on scripted enumerator ports and on the simulated bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/base/tlstatus.h"
#include "sdk/dfu/api/dfuapi.h"
#include "sdk/dfu/api/handlebasedmap.h"
#include "sdk/dfu/api/tldfuapi.h"
#include "sdk/dfu/api/tlstatusnames.h"
#include "sdk/dfu/api/tests/apitestsupport.h"
#include "sdk/images/tests/imagefixtures.h"

namespace tldfu {
namespace {

using testing::EnumerationScript;
using testing::ScriptedEnumeratorPort;
using testing::SkippingClock;
using testing::TraceCapture;

// ---------------------------------------------------------------- handles

TEST(HandleTable, HandlesCarrySlotAndGenerationAndAFreedSlotGetsANewHandle) {
  // A handle is the generation in the upper 16 bits and the slot in the lower 16. The second
  // object's 0x00020001 is generation 2 in slot 1. Generations start at 1, so even slot 0 does not
  // give handle 0.
  TLHandleBasedMapT<int> table;
  const uint32_t first = table.AddObject(std::make_shared<int>(1));
  const uint32_t second = table.AddObject(std::make_shared<int>(2));
  EXPECT_EQ(first, 0x00010000u);
  EXPECT_EQ(second, 0x00020001u);
  EXPECT_EQ(table.GetObject(0), nullptr);

  // RemoveObject hands back the object it took out, and null when the handle no longer matches, so
  // a second removal is recognised.
  ASSERT_NE(table.RemoveObject(first), nullptr);
  EXPECT_EQ(table.GetObject(first), nullptr);
  EXPECT_EQ(table.RemoveObject(first), nullptr);
  const uint32_t reused = table.AddObject(std::make_shared<int>(3));
  EXPECT_EQ(reused & 0xFFFF, 0u);
  EXPECT_NE(reused, first);
  // Slot 0 is occupied again, so this lookup fails on the generation and not on an empty slot.
  EXPECT_EQ(table.GetObject(first), nullptr);
  EXPECT_EQ(*table.GetObject(reused), 3);
  EXPECT_EQ(table.LiveCount(), 2u);
}

TEST(HandleTable, FreedSlotsAreReusedLastFreedFirst) {
  TLHandleBasedMapT<int> table;
  std::vector<uint32_t> handles;
  for (int i = 0; i < 4; ++i) handles.push_back(table.AddObject(std::make_shared<int>(i)));
  table.RemoveObject(handles[1]);
  table.RemoveObject(handles[3]);
  // Slots 0 to 3 were taken, then 1 and 3 freed in that order. Slot 3 comes back first, then 1,
  // and with no freed slot left the table grows to slot 4.
  EXPECT_EQ(table.AddObject(std::make_shared<int>(5)) & 0xFFFF, 3u);
  EXPECT_EQ(table.AddObject(std::make_shared<int>(6)) & 0xFFFF, 1u);
  EXPECT_EQ(table.AddObject(std::make_shared<int>(7)) & 0xFFFF, 4u);
}

TEST(HandleTable, GenerationWrapNeverYieldsHandleZero) {
  TLHandleBasedMapT<int> table;
  uint32_t previous = 0;
  // Adding and removing in turn keeps the object in slot 0, so the handle is the generation alone.
  // 65546 rounds are more than 16 bits can count, and a generation of 0 after the wrap would give
  // handle 0, the value that means failure. The table has to skip it.
  for (int round = 0; round < 0x10000 + 10; ++round) {
    const uint32_t handle = table.AddObject(std::make_shared<int>(round));
    ASSERT_NE(handle, 0u) << round;
    ASSERT_NE(handle, previous) << round;
    ASSERT_NE(handle >> 16, 0u) << round;
    table.RemoveObject(handle);
    previous = handle;
  }
}

TEST(HandleTable, FullTableRefusesOnlyWhileEverySlotIsLive) {
  TLHandleBasedMapT<int> table;
  auto object = std::make_shared<int>(0);
  std::vector<uint32_t> handles;
  // One object is shared by all slots, since the test is about handles and not about what they
  // refer to.
  for (size_t i = 0; i < TLHandleBasedMapT<int>::kMaxSlots; ++i) handles.push_back(table.AddObject(object));
  EXPECT_EQ(std::set<uint32_t>(handles.begin(), handles.end()).size(), handles.size());
  // A full table answers 0 and leaves its entries alone; a caller must test for 0 before using the
  // handle.
  EXPECT_EQ(table.AddObject(object), 0u);
  // A freed slot of a table that reached its size is taken again.
  ASSERT_NE(table.RemoveObject(handles[40000]), nullptr);
  const uint32_t again = table.AddObject(object);
  EXPECT_EQ(again & 0xFFFF, 40000u);
  // One removal makes room for exactly one object, so the table is full again and Clear has
  // kMaxSlots objects to count.
  EXPECT_EQ(table.AddObject(object), 0u);
  EXPECT_EQ(table.Clear(), TLHandleBasedMapT<int>::kMaxSlots);
}

TEST(HandleTable, ObjectOutlivesRemovalWhileACallerHoldsIt) {
  TLHandleBasedMapT<int> table;
  const uint32_t handle = table.AddObject(std::make_shared<int>(7));
  std::shared_ptr<int> held = table.GetObject(handle);
  table.RemoveObject(handle);
  EXPECT_EQ(*held, 7);
  // A count of 1 shows that the table gave up its own reference on removal. The object now lives
  // as long as the caller's pointer, which lets a call in progress finish after its handle is
  // closed.
  EXPECT_EQ(held.use_count(), 1);
}

// ---------------------------------------------------------------- status names

TEST(StatusNames, NamesTheEngineCodesAndTheDfuErrorFamily) {
  EXPECT_STREQ(tlStatusName(TLSTATUS_SUCCESS), "TLSTATUS_SUCCESS");
  EXPECT_STREQ(tlStatusName(0xEE000048), "TLSTATUS_INVALID_HANDLE");
  EXPECT_STREQ(tlStatusName(0xEE000091), "TLSTATUS_READ_FILE_FAILED");
  // The DFU error family shares one name over a range of codes, so the low digit is lost in the
  // name. Codes without an entry give "unknown" and not a null pointer, so the result can be
  // printed directly.
  EXPECT_STREQ(tlStatusName(0xEE001100), "TLSTATUS_DFU_STATUS_ERROR");
  EXPECT_STREQ(tlStatusName(0xEE00110F), "TLSTATUS_DFU_STATUS_ERROR");
  EXPECT_STREQ(tlStatusName(0xEE000123), "unknown");
  EXPECT_STREQ(tlStatusName(0xEE000002), "unknown");
}

// ---------------------------------------------------------------- handle 0

TEST(DfuApiHandles, HandleZeroIsRefusedByEveryFunctionAndOutValuesStayUntouched) {
  // 77 and 'x' are markers that no call here would write, so any change to them shows an out-value
  // touched on a refused handle.
  uint32_t value = 77;
  char16_t text[8] = {u'x', 0};
  uint32_t state = 77;
  uint64_t bytes = 77;
  TLSTATUS completion = 77;
  const std::vector<std::pair<const char*, std::function<TLSTATUS()>>> calls = {
      {"CloseEnumeration", [] { return TLDFU_CloseEnumeration(0); }},
      {"OpenDevice", [&] { return TLDFU_OpenDevice(0, 0, &value, 0); }},
      {"CloseDevice", [] { return TLDFU_CloseDevice(0); }},
      {"GetDevicePropertyUint", [&] { return TLDFU_GetDevicePropertyUint(0, 1, &value); }},
      {"GetDevicePropertyString", [&] { return TLDFU_GetDevicePropertyString(0, 4, text, 8); }},
      {"RebootDevice", [] { return TLDFU_RebootDevice(0, TLDfuRunMode_Bootloader, 0); }},
      {"StartUpgrade", [] { return TLDFU_StartUpgrade(0, 0, 0, 0); }},
      {"GetUpgradeStatus", [&] { return TLDFU_GetUpgradeStatus(0, &state, &bytes, &bytes, &completion); }},
      {"FinishUpgrade", [] { return TLDFU_FinishUpgrade(0, 0); }},
      {"UnloadFirmwareImage", [] { return TLDFU_UnloadFirmwareImage(0); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_EQ(call(), TLSTATUS_INVALID_HANDLE) << name;
  }
  // Open sets its handle to 0 before the enumeration is looked up; the other
  // out-values are written only once the handle is good.
  EXPECT_EQ(value, 0u);
  // OpenDevice in the table above has already set this variable to 0, which would hide a write by
  // the property call, so the marker is restored and that call made once more.
  value = 77;
  EXPECT_EQ(TLDFU_GetDevicePropertyUint(0, 1, &value), TLSTATUS_INVALID_HANDLE);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(text[0], u'x');
  EXPECT_EQ(state, 77u);
  EXPECT_EQ(bytes, 77u);
  EXPECT_EQ(completion, 77u);
}

TEST(DfuApiHandles, StartUpgradeChecksTheDeviceHandleBeforeTheImageHandle) {
  TraceCapture capture(korsdk::dfuApiTrace(), korsdk::kTraceError);
  // Both handles are invalid, so the return code is the same whichever is checked first. The trace
  // tells them apart: it names the device handle and stays silent about the image.
  EXPECT_EQ(TLDFU_StartUpgrade(0x00050003, 0x00060004, 0, 0), TLSTATUS_INVALID_HANDLE);
  EXPECT_TRUE(capture.Contains("invalid deviceHandle 0X50003"));
  EXPECT_FALSE(capture.Contains("invalid imageHandle"));
}

TEST(DfuApiHandles, UnloadedImageSlotIsReusedUnderANewHandle) {
  const std::vector<uint8_t> bytes(64, 0x5A);
  uint32_t first = 0;
  ASSERT_EQ(TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), TLDfuImageType_RawBinary, &first, 0),
            TLSTATUS_SUCCESS);
  ASSERT_EQ(TLDFU_UnloadFirmwareImage(first), TLSTATUS_SUCCESS);
  uint32_t second = 0;
  ASSERT_EQ(TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), TLDfuImageType_RawBinary, &second, 0),
            TLSTATUS_SUCCESS);
  // Other tests use the same process-wide image table, so the slot is compared with the first
  // handle's and not with a fixed number.
  EXPECT_EQ(second & 0xFFFF, first & 0xFFFF);
  EXPECT_NE(second, first);
  EXPECT_EQ(TLDFU_UnloadFirmwareImage(first), TLSTATUS_INVALID_HANDLE);
  EXPECT_EQ(TLDFU_UnloadFirmwareImage(second), TLSTATUS_SUCCESS);
}

TEST(DfuApiHandles, ThreadsLoadingAndUnloadingNeverShareAHandle) {
  const std::vector<uint8_t> bytes(16, 3);
  std::vector<std::vector<uint32_t>> seen(4);
  std::vector<std::thread> threads;
  // The outer vector has its final size before the threads start and each thread appends to its
  // own inner one, so no lock is needed.
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        uint32_t handle = 0;
        if (TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), TLDfuImageType_RawBinary, &handle, 0) !=
            TLSTATUS_SUCCESS) {
          // A failure is recorded as 0, which is not a valid handle, and is counted after the
          // join.
          seen[t].push_back(0);
          continue;
        }
        seen[t].push_back(handle);
        // Another thread's stale or live handles never answer for this one.
        if (TLDFU_UnloadFirmwareImage(handle) != TLSTATUS_SUCCESS) seen[t].push_back(0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<uint32_t> all;
  size_t total = 0;
  for (const auto& handles : seen) {
    EXPECT_EQ(std::count(handles.begin(), handles.end(), 0u), 0);
    all.insert(handles.begin(), handles.end());
    total += handles.size();
  }
  // Four threads with 300 rounds make 1200 handles. Slots are reused all the time, so the total
  // matches the set's size only if the generation keeps each new handle apart from the earlier
  // ones.
  EXPECT_EQ(all.size(), total);
}

TEST(DfuApiHandles, EngineReleasesWhatCallersLeftAndSaysHowMuch) {
  EnumerationScript script{1, 1};
  // Declared outside the inner block so that it outlives the engine: the lines looked for are
  // written when the engine is destroyed.
  TraceCapture capture(korsdk::dfuApiTrace(), korsdk::kTraceWarning);
  {
    DfuApi api([&] { return std::make_unique<ScriptedEnumeratorPort>(script); });
    uint32_t handle = 0;
    uint32_t count = 0;
    // The same variable is overwritten three times on purpose, which leaves three enumerations
    // that nobody closes. The image below leaves one entry in another table, and each table
    // reports its own number.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(api.EnumerateUsbDfuDevices("x", &handle, &count, 0, 0, 0), TLSTATUS_SUCCESS);
    const uint8_t byte = 1;
    ASSERT_EQ(api.LoadFirmwareFromBuffer(&byte, 1, TLDfuImageType_RawBinary, &handle, 0), TLSTATUS_SUCCESS);
  }
  EXPECT_TRUE(capture.Contains("There are 3 handles left"));
  EXPECT_TRUE(capture.Contains("There are 1 handles left"));
}

// ---------------------------------------------------------------- enumeration

struct RetryCase {
  const char* name;
  EnumerationScript script;
  uint32_t retryCount;
  uint32_t retryDelay;
  TLSTATUS expected;
  // Counts the first attempt too, so a search that finds nothing makes retryCount + 1 attempts.
  int attempts;
  // One entry for each wait between two attempts; it stays empty for a zero delay, because the
  // retries then follow without touching the clock.
  std::vector<int64_t> waits;
  uint32_t devices;
};

TEST(DfuApiEnumeration, RetriesWaitOnTheSdkClockAndStopAtTheFirstFind) {
  // For "found on the second attempt" the script gives two devices at attempt 2. The engine waits
  // 100 ms once and stops, although 48 more retries were allowed. A port failure is returned at
  // once and uses up none of its three retries.
  const std::vector<RetryCase> cases = {
      {"nothing found, 3 retries", {}, 3, 100, TLSTATUS_SUCCESS, 4, {100, 100, 100}, 0},
      {"no retries", {}, 0, 100, TLSTATUS_SUCCESS, 1, {}, 0},
      {"zero delay retries at once", {}, 3, 0, TLSTATUS_SUCCESS, 4, {}, 0},
      {"found on the second attempt", {2, 2}, 50, 100, TLSTATUS_SUCCESS, 2, {100}, 2},
      {"found at once", {1, 1}, 3, 100, TLSTATUS_SUCCESS, 1, {}, 1},
      {"port failure ends it", {0, 0, TLSTATUS_INVALID_FORMAT}, 3, 100, TLSTATUS_INVALID_FORMAT, 1, {}, 0},
  };
  // Taken by value because the scripted port counts its attempts in the script, while the table
  // itself is const.
  for (RetryCase testCase : cases) {
    SCOPED_TRACE(testCase.name);
    SkippingClock clock;
    TraceCapture capture(korsdk::dfuApiTrace(), korsdk::kTraceWarning);
    DfuApi api([&] { return std::make_unique<ScriptedEnumeratorPort>(testCase.script); });
    uint32_t handle = 99;
    uint32_t count = 99;
    EXPECT_EQ(api.EnumerateUsbDfuDevices("VID=0x1ED8,PID=0x004A\n", &handle, &count, testCase.retryCount,
                                         testCase.retryDelay, 0),
              testCase.expected);
    EXPECT_EQ(testCase.script.attempts, testCase.attempts);
    EXPECT_EQ(clock.Waits(), testCase.waits);
    EXPECT_EQ(count, testCase.devices);
    // A handle is given out exactly when the call succeeds, also for an enumeration without
    // devices. On failure the 99 is replaced by 0.
    EXPECT_EQ(handle != 0, testCase.expected == TLSTATUS_SUCCESS);
    if (testCase.retryDelay == 0) {
      EXPECT_TRUE(capture.Contains("retryDelay is zero but retryCount (3) is greater zero"));
    }
    if (handle != 0) {
      EXPECT_EQ(api.CloseEnumeration(handle), TLSTATUS_SUCCESS);
      EXPECT_EQ(api.CloseEnumeration(handle), TLSTATUS_INVALID_HANDLE);
    }
  }
}

TEST(DfuApiEnumeration, ArgumentsAreCheckedBeforeAnyEnumeration) {
  EnumerationScript script{1, 1};
  DfuApi api([&] { return std::make_unique<ScriptedEnumeratorPort>(script); });
  uint32_t handle = 99;
  uint32_t count = 99;
  EXPECT_EQ(api.EnumerateUsbDfuDevices("x", nullptr, &count, 0, 0, 0), TLSTATUS_INVALID_PARAMETER);
  // With no place for the handle the call returns before it writes the count, so the marker
  // survives.
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(api.EnumerateUsbDfuDevices("x", &handle, nullptr, 0, 0, 0), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(handle, 0u);
  count = 99;
  handle = 99;
  EXPECT_EQ(api.EnumerateUsbDfuDevices("x", &handle, &count, 0, 0, 1), TLSTATUS_INVALID_PARAMETER);
  // Both out-values are cleared before the flags are checked: a caller that ignores the status
  // finds 0 and 0, not what the variables held before.
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(count, 0u);
  // None of the three refused calls reached the enumerator port.
  EXPECT_EQ(script.attempts, 0);
}

TEST(DfuApiEnumeration, OpenNeedsALiveEnumerationAndAnIndexInRange) {
  EnumerationScript script{1, 1};
  DfuApi api([&] { return std::make_unique<ScriptedEnumeratorPort>(script); });
  uint32_t enumeration = 0;
  uint32_t count = 0;
  ASSERT_EQ(api.EnumerateUsbDfuDevices("x", &enumeration, &count, 0, 0, 0), TLSTATUS_SUCCESS);
  uint32_t device = 99;
  EXPECT_EQ(api.OpenDevice(enumeration, 0, nullptr, 0), TLSTATUS_INVALID_PARAMETER);
  // Adding 0x10000 keeps the slot and changes the generation by one, so this handle points at an
  // occupied slot and must still be refused.
  EXPECT_EQ(api.OpenDevice(enumeration + 0x10000, 0, &device, 0), TLSTATUS_INVALID_HANDLE);
  EXPECT_EQ(device, 0u);
  device = 99;
  EXPECT_EQ(api.OpenDevice(enumeration, 0, &device, 1), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(device, 0u);
  ASSERT_EQ(api.CloseEnumeration(enumeration), TLSTATUS_SUCCESS);
  EXPECT_EQ(api.OpenDevice(enumeration, 0, &device, 0), TLSTATUS_INVALID_HANDLE);
}

// ---------------------------------------------------------------- images

TEST(DfuApiImages, LoadChecksArgumentsInOrder) {
  const std::vector<uint8_t> bytes(32, 1);
  // The path does not exist, so a call that got as far as opening it would return a file error.
  // INVALID_PARAMETER therefore shows that the arguments were checked first.
  const char16_t path[] = u"/nonexistent/image.bin";
  uint32_t handle = 99;
  EXPECT_EQ(TLDFU_LoadFirmwareImageFromFile(nullptr, 1, nullptr, 0), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(TLDFU_LoadFirmwareImageFromFile(path, 1, nullptr, 0), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(TLDFU_LoadFirmwareImageFromFile(path, 1, &handle, 2), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(TLDFU_LoadFirmwareImageFromFile(path, 3, &handle, 0), TLSTATUS_INVALID_PARAMETER);
  // With good arguments the file itself fails. The mask keeps the upper 16 bits, which name the
  // file error family, and leaves the lower half out of the comparison.
  EXPECT_EQ(TLDFU_LoadFirmwareImageFromFile(path, 1, &handle, 0) & 0xFFFF0000u, TLSTATUS_FILE_ERROR_BASE);
  EXPECT_EQ(handle, 0u);

  handle = 99;
  EXPECT_EQ(TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), 1, nullptr, 0), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(TLDFU_LoadFirmwareFromBuffer(nullptr, bytes.size(), 1, &handle, 0), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(handle, 0u);
  // An empty buffer is refused like a null one, so an image of no bytes cannot be loaded this way.
  EXPECT_EQ(TLDFU_LoadFirmwareFromBuffer(bytes.data(), 0, 1, &handle, 0), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), 0, &handle, 0), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), 1, &handle, 2), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(handle, 0u);
}

TEST(DfuApiImages, FlagOneIsAcceptedForBothImageTypes) {
  const std::vector<uint8_t> raw(100, 0x11);
  const std::vector<uint8_t> tl = testing::makeTlImage({});
  // Each type needs bytes in its own format: any bytes will do as a raw image, while the other
  // type gets one built by the fixture.
  for (const auto& [type, bytes] : {std::pair{TLDfuImageType_RawBinary, raw}, std::pair{TLDfuImageType_TlBinary, tl}}) {
    uint32_t handle = 0;
    ASSERT_EQ(TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), type, &handle, TLDFU_IMAGE_FLAG_VERIFY_CRC),
              TLSTATUS_SUCCESS)
        << type;
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(TLDFU_UnloadFirmwareImage(handle), TLSTATUS_SUCCESS);
  }
}

// ---------------------------------------------------------------- call trace

TEST(DfuApiTrace, CallsWriteEntryAndExitLinesOnlyAtTheMostVerboseLevel) {
  {
    TraceCapture capture(korsdk::dfuApiTrace(), korsdk::kTraceCall);
    TLDFU_CloseDevice(0x10002);
    TLDFU_RebootDevice(0, 2, 1);
    ASSERT_GE(capture.Lines().size(), 5u);
    EXPECT_EQ(capture.Lines().front(), "TLDFU_CloseDevice: [ deviceHandle=0X10002");
    EXPECT_TRUE(capture.Contains("tldfu::DfuApi::CloseDevice: invalid deviceHandle 0X10002"));
    EXPECT_EQ(capture.Lines()[2], "TLDFU_CloseDevice: ] ");
    EXPECT_EQ(capture.Lines()[3], "TLDFU_RebootDevice: [ deviceHandle=0X0, runMode=2, flags=0X1");
    // Read from the end because the number of lines between the reboot's entry and exit is not
    // fixed here.
    EXPECT_EQ(capture.Lines().back(), "TLDFU_RebootDevice: ] ");
  }
  {
    TraceCapture capture(korsdk::dfuApiTrace(), korsdk::kTraceInfo);
    TLDFU_CloseDevice(0x10002);
    // The whole list is compared, so an entry or exit line that slipped through at this level
    // would fail the test.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"tldfu::DfuApi::CloseDevice: invalid deviceHandle 0X10002"});
  }
}

TEST(DfuApiTrace, PointerArgumentsAppearAsAddressesAndTextsAsText) {
  TraceCapture capture(korsdk::dfuApiTrace(), korsdk::kTraceCall);
  uint32_t count = 0;
  // The null handle pointer makes the engine refuse the call, yet the entry line must be there
  // with the arguments as they were passed.
  TLDFU_EnumerateUsbDfuDevices("VID=0x1ED8", nullptr, &count, 3, 100, 0);
  ASSERT_FALSE(capture.Lines().empty());
  const std::string& entry = capture.Lines().front();
  // Searching backwards from position 0 can match just the start of the line. The prefix ends at
  // "0x" because the address of the count differs from run to run, and the arguments after it are
  // looked for separately.
  EXPECT_EQ(entry.rfind("TLDFU_EnumerateUsbDfuDevices: [ deviceFilterDescription=VID=0x1ED8, enumerationHandle=0x0, "
                        "deviceCount=0x",
                        0),
            0u)
      << entry;
  EXPECT_NE(entry.find(", retryCount=3, retryDelay=100, flags=0X0"), std::string::npos) << entry;
}

}  // namespace
}  // namespace tldfu
