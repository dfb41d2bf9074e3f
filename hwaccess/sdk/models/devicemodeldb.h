// The SDK's built-in knowledge of the maker's USB device families and models:
// the GUIDs under which a family's devices appear, the USB ids of each model
// in application and DFU mode, its firmware targets, and the device filter
// texts built from these. Built once on first use, read-only afterwards, so
// every look-up may run on any thread without a lock. Look-ups are linear,
// first match in table order, and return owned copies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sdk/models/devicefiltertext.h"

namespace korsdk {

// Target type of the serial-number configuration image.
enum class DfuImageTargetTypeId : uint32_t {
  Main = 0,
  SerialNo = 3,
};

class DeviceModelDb {
 public:
  static constexpr uint32_t kModeApplication = 0;
  static constexpr uint32_t kModeDfu = 1;
  // The device-interface class the USB-audio driver announces (and the class
  // identifier of the family's driver-API library).
  static constexpr uint32_t kKindDriverApi = 0;
  // The device-interface class of the device's WinUSB interface.
  static constexpr uint32_t kKindWinUsb = 1;
  // Image format of a target whose files are TL images.
  static constexpr uint32_t kImageFormatTl = 1;
  // Bit of FirmwareTarget::upgradeFlags.
  static constexpr uint32_t kUnlocksTarget = 0x1;

  struct GuidEntry {
    uint32_t mode;
    uint32_t kind;
    std::u16string guid;
  };

  struct FamilyInfo {
    int32_t familyId;
    std::u16string name;
    std::vector<GuidEntry> guids;
  };

  struct UsbId {
    uint32_t mode;
    uint16_t vendorId;
    uint16_t productId;

    bool operator==(const UsbId&) const = default;
  };

  struct FirmwareTarget {
    uint32_t targetTypeId;
    uint32_t dfuTargetId;
    // kUnlocksTarget: the upgrade is started with the unlock flag.
    uint32_t upgradeFlags;
    uint32_t imageFormat;

    bool operator==(const FirmwareTarget&) const = default;
  };

  struct ModelInfo {
    uint64_t modelId = 0;
    int32_t familyId = 0;
    std::vector<UsbId> usbIds;
    std::u16string name;
    std::vector<FirmwareTarget> targets;

    std::optional<FirmwareTarget> FindTarget(uint32_t targetTypeId) const;
  };

  static const DeviceModelDb& instance();

  // k·2^32 + VID·2^16 + PID of a model's application-mode ids.
  static uint64_t MakeModelId(uint32_t k, uint16_t vendorId, uint16_t productId);

  std::u16string GetFamilyGuid(int32_t familyId, uint32_t mode, uint32_t kind) const;
  std::u16string GetDriverApiGuid(int32_t familyId) const;
  // 0 (and an error trace) when no model has this id pair in either mode.
  uint64_t LookupModelInfoByUsbVidPid(uint16_t vendorId, uint16_t productId) const;
  std::optional<ModelInfo> FindModelInfo(uint64_t modelId) const;
  // The distinct, non-empty interface GUIDs of the Corvel family.
  std::vector<std::u16string> GetCorvelInterfaceGuids() const;

  DeviceFilterText BuildDfuDeviceFilter(const ModelInfo& model, uint32_t mode, uint32_t kind) const;
  // Two filters per model of the family: application mode, then DFU mode.
  std::vector<DeviceFilterText> BuildFamilyDeviceFilters(int32_t familyId) const;
  DeviceFilterText BuildModelDeviceFilter(uint64_t modelId, uint32_t mode) const;

  std::span<const FamilyInfo> Families() const { return families_; }
  std::span<const ModelInfo> Models() const { return models_; }

 private:
  DeviceModelDb();

  const ModelInfo* findModel(uint64_t modelId) const;

  std::vector<FamilyInfo> families_;
  std::vector<ModelInfo> models_;
};

}  // namespace korsdk
