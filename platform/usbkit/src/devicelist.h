/*
 * Serves a snapshot of enumerated identities by index. No method changes the entries after
 * construction, so the count and the valid indexes hold until release deletes the object, which
 * therefore has to come from new.
 */
#pragma once

#include <vector>

#include "usbkit/interfaces.h"

namespace usbkit {

class DeviceList final : public UsbDeviceListInterface {
 public:
  explicit DeviceList(std::vector<UsbInstanceId> entries) : entries_(std::move(entries)) {}

  void release() override { delete this; }
  uint32_t count() override { return static_cast<uint32_t>(entries_.size()); }
  Status instanceId(uint32_t index, UsbInstanceId* identity) override {
    if (identity == nullptr) {
      return kInvalidParameter;
    }
    // An empty list refuses every index.
    if (index >= entries_.size()) {
      return kInvalidIndex;
    }
    *identity = entries_[index];
    return kOk;
  }

 private:
  std::vector<UsbInstanceId> entries_;
};

}  // namespace usbkit
