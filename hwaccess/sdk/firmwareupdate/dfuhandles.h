// Owning holders of the DFU engine's handles, so that every path out of a
// function closes what it opened.
#pragma once

#include <cstdint>
#include <utility>

#include "sdk/dfu/api/tldfuapi.h"

namespace korsdk {

template <TLSTATUS (*Release)(uint32_t) noexcept>
class DfuHandle {
 public:
  DfuHandle() = default;
  DfuHandle(const DfuHandle&) = delete;
  DfuHandle& operator=(const DfuHandle&) = delete;
  ~DfuHandle() { reset(); }

  uint32_t get() const { return handle_; }
  // For the engine's out-parameter; releases what was held first.
  uint32_t* receive() {
    reset();
    return &handle_;
  }
  void reset() {
    if (handle_ != 0) {
      Release(std::exchange(handle_, 0u));
    }
  }

 private:
  uint32_t handle_ = 0;
};

using DfuEnumerationHandle = DfuHandle<&TLDFU_CloseEnumeration>;
using DfuDeviceHandle = DfuHandle<&TLDFU_CloseDevice>;
using DfuImageHandle = DfuHandle<&TLDFU_UnloadFirmwareImage>;

}  // namespace korsdk
