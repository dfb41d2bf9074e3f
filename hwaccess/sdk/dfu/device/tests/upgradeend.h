// Waits for a DFU device's upgrade worker to end, as a caller polls its
// status.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "sdk/base/tlstatus.h"
#include "sdk/dfu/device/dfudevice.h"
#include "sdk/dfu/port/dfuvalues.h"

namespace tldfu::testing {

// Polls (real time, bounded) until the worker has finished or failed; the
// last state read, with its completion status and progress where asked.
inline uint32_t waitForUpgradeEnd(DfuDevice& device, TLSTATUS* completion = nullptr, uint64_t* current = nullptr,
                                  uint64_t* total = nullptr) {
  uint32_t state = 0;
  for (int slice = 0; slice < 20000; ++slice) {
    EXPECT_EQ(device.GetUpgradeStatus(&state, current, total, completion), TLSTATUS_SUCCESS);
    if (state == TLDfuUpgradeState_Finished || state == TLDfuUpgradeState_Failed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return state;
}

}  // namespace tldfu::testing
