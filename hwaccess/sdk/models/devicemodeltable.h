// The maker's device families and models as the SDK knows them, in table
// order. Plain rows; DeviceModelDb builds its records from them once.
#pragma once

#include <cstdint>
#include <span>

namespace korsdk {

struct FamilyRow {
  int32_t id;
  const char16_t* name;
  // Empty where the family has no such class: the driver API's class
  // identifier (mode 0, kind 0) and the WinUSB interface class, which serves
  // both (mode 0, kind 1) and (mode 1, kind 1).
  const char16_t* driverApiGuid;
  const char16_t* winUsbGuid;
};

// The firmware targets a model has; each set is listed once in the table
// file.
enum class TargetSet : uint8_t {
  kNone,
  kMain,
  kMainAndSerialNumber,
  kFourRawImages,
  kTlImages,
};

struct ModelRow {
  int32_t family;
  uint16_t vendorId;
  uint16_t productId;
  TargetSet targets;
  // The product id in DFU mode; 0 means the application-mode product id.
  uint16_t dfuProductId = 0;
  // Further application-mode product ids of the same vendor, 0 ending the list.
  uint16_t moreProductIds[3] = {0, 0, 0};
};

struct TargetRow {
  uint32_t targetTypeId;
  uint32_t dfuTargetId;
  uint32_t upgradeFlags;
  uint32_t imageFormat;
};

std::span<const FamilyRow> familyRows();
std::span<const ModelRow> modelRows();
std::span<const TargetRow> targetRows(TargetSet set);

}  // namespace korsdk
