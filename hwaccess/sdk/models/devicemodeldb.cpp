/*
 * Turns the built-in family and model tables into objects and answers look-ups on them. The
 * constructor expands the table rows through makeFamily and makeModel into families_ and models_,
 * which aren't changed afterwards. The filter builders combine a family's GUID with a model's USB
 * ids of the same mode. The id from LookupModelInfoByUsbVidPid is the key for FindModelInfo and
 * BuildModelDeviceFilter.
 */
#include "sdk/models/devicemodeldb.h"

#include <algorithm>

#include "sdk/base/trace.h"
#include "sdk/models/devicemodeltable.h"

namespace korsdk {

namespace {

// The one vendor whose model ids carry k = 2.
constexpr uint16_t kSecondKeyVendor = 0x1C67;
constexpr int32_t kCorvelFamily = 12;

// Four digits, highest first, with leading zeros kept: 0x00A1 gives 00A1.
void appendHex4(std::u16string& text, uint16_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    text.push_back(kDigits[(value >> shift) & 0xF]);
  }
}

DeviceModelDb::FamilyInfo makeFamily(const FamilyRow& row) {
  DeviceModelDb::FamilyInfo family{row.id, row.name, {}};
  const std::u16string_view driverApi = row.driverApiGuid;
  const std::u16string_view winUsb = row.winUsbGuid;
  // An empty GUID gets no entry, so GetFamilyGuid returns an empty string for it. The driver API
  // is entered for application mode only, the WinUSB GUID for both modes.
  if (!driverApi.empty()) {
    family.guids.push_back({DeviceModelDb::kModeApplication, DeviceModelDb::kKindDriverApi, std::u16string(driverApi)});
  }
  if (!winUsb.empty()) {
    family.guids.push_back({DeviceModelDb::kModeApplication, DeviceModelDb::kKindWinUsb, std::u16string(winUsb)});
    family.guids.push_back({DeviceModelDb::kModeDfu, DeviceModelDb::kKindWinUsb, std::u16string(winUsb)});
  }
  return family;
}

DeviceModelDb::ModelInfo makeModel(const ModelRow& row, std::u16string_view familyName) {
  DeviceModelDb::ModelInfo model;
  const uint32_t k = row.vendorId == kSecondKeyVendor ? 2 : 1;
  model.modelId = DeviceModelDb::MakeModelId(k, row.vendorId, row.productId);
  model.familyId = row.family;
  model.usbIds.push_back({DeviceModelDb::kModeApplication, row.vendorId, row.productId});
  // A 0 ends the list early; product ids after it are ignored.
  for (const uint16_t productId : row.moreProductIds) {
    if (productId == 0) {
      break;
    }
    model.usbIds.push_back({DeviceModelDb::kModeApplication, row.vendorId, productId});
  }
  // Without a DFU product id of its own the model keeps its normal one, and the same id pair is
  // then listed in both modes.
  const uint16_t dfuProductId = row.dfuProductId != 0 ? row.dfuProductId : row.productId;
  model.usbIds.push_back({DeviceModelDb::kModeDfu, row.vendorId, dfuProductId});
  model.name.assign(familyName).push_back(u' ');
  appendHex4(model.name, row.productId);
  for (const TargetRow& target : targetRows(row.targets)) {
    model.targets.push_back({target.targetTypeId, target.dfuTargetId, target.upgradeFlags, target.imageFormat});
  }
  return model;
}

}  // namespace

std::optional<DeviceModelDb::FirmwareTarget> DeviceModelDb::ModelInfo::FindTarget(uint32_t targetTypeId) const {
  for (const FirmwareTarget& target : targets) {
    if (target.targetTypeId == targetTypeId) {
      return target;
    }
  }
  return std::nullopt;
}

// C++ runs the initialisation of a local static once, and concurrent first callers wait for it.
const DeviceModelDb& DeviceModelDb::instance() {
  static const DeviceModelDb database;
  return database;
}

DeviceModelDb::DeviceModelDb() {
  for (const FamilyRow& row : familyRows()) {
    families_.push_back(makeFamily(row));
  }
  // Families must be complete by now: familyName is a view into families_, which must not grow
  // while the view is in use. A model whose family isn't found gets a name that starts with the
  // space.
  for (const ModelRow& row : modelRows()) {
    std::u16string_view familyName;
    for (const FamilyInfo& family : families_) {
      if (family.familyId == row.family) {
        familyName = family.name;
        break;
      }
    }
    models_.push_back(makeModel(row, familyName));
  }
}

uint64_t DeviceModelDb::MakeModelId(uint32_t k, uint16_t vendorId, uint16_t productId) {
  // The casts come first because the shifts need 64 bits. For k = 2, VID 0x1C67 and PID 0x00A1 the
  // id is 0x21C6700A1.
  return (static_cast<uint64_t>(k) << 32) | (static_cast<uint64_t>(vendorId) << 16) | productId;
}

std::u16string DeviceModelDb::GetFamilyGuid(int32_t familyId, uint32_t mode, uint32_t kind) const {
  for (const FamilyInfo& family : families_) {
    if (family.familyId != familyId) {
      continue;
    }
    for (const GuidEntry& entry : family.guids) {
      if (entry.mode == mode && entry.kind == kind) {
        return entry.guid;
      }
    }
  }
  return {};
}

std::u16string DeviceModelDb::GetDriverApiGuid(int32_t familyId) const {
  return GetFamilyGuid(familyId, kModeApplication, kKindDriverApi);
}

// Matches the DFU and additional product ids too, but the id returned is built from the model's
// main product id. 0 can't be a model's id, as makeModel sets k to 1 or 2.
uint64_t DeviceModelDb::LookupModelInfoByUsbVidPid(uint16_t vendorId, uint16_t productId) const {
  for (const ModelInfo& model : models_) {
    for (const UsbId& id : model.usbIds) {
      if (id.vendorId == vendorId && id.productId == productId) {
        return model.modelId;
      }
    }
  }
  trace(globalTrace(), kTraceError, "korsdk::DeviceModelDb::LookupModelInfoByUsbVidPid", "VID={:#x} PID={:#x} not found",
        vendorId, productId);
  return 0;
}

// The pointer leads into models_ and holds only as long as the database does.
const DeviceModelDb::ModelInfo* DeviceModelDb::findModel(uint64_t modelId) const {
  for (const ModelInfo& model : models_) {
    if (model.modelId == modelId) {
      return &model;
    }
  }
  return nullptr;
}

std::optional<DeviceModelDb::ModelInfo> DeviceModelDb::FindModelInfo(uint64_t modelId) const {
  const ModelInfo* model = findModel(modelId);
  if (model == nullptr) {
    return std::nullopt;
  }
  return *model;
}

std::vector<std::u16string> DeviceModelDb::GetCorvelInterfaceGuids() const {
  std::vector<std::u16string> guids;
  const std::pair<uint32_t, uint32_t> entries[] = {
      {kModeApplication, kKindDriverApi}, {kModeApplication, kKindWinUsb}, {kModeDfu, kKindWinUsb}};
  for (const auto& [mode, kind] : entries) {
    std::u16string guid = GetFamilyGuid(kCorvelFamily, mode, kind);
    // makeFamily enters one WinUSB GUID for both modes, so the third look-up repeats the second
    // and is dropped here. At most two GUIDs come out.
    if (!guid.empty() && std::find(guids.begin(), guids.end(), guid) == guids.end()) {
      guids.push_back(std::move(guid));
    }
  }
  return guids;
}

DeviceFilterText DeviceModelDb::BuildDfuDeviceFilter(const ModelInfo& model, uint32_t mode, uint32_t kind) const {
  DeviceFilterText filter{{}, mode};
  const std::u16string guid = GetFamilyGuid(model.familyId, mode, kind);
  // A family without this GUID gives a filter of id lines only, such as VID=0x1C67,PID=0x00A1.
  if (!guid.empty()) {
    filter.text.append(u"GUID=").append(guid).push_back(u'\n');
  }
  for (const UsbId& id : model.usbIds) {
    if (id.mode != mode) {
      continue;
    }
    filter.text.append(u"VID=0x");
    appendHex4(filter.text, id.vendorId);
    filter.text.append(u",PID=0x");
    appendHex4(filter.text, id.productId);
    filter.text.push_back(u'\n');
  }
  return filter;
}

std::vector<DeviceFilterText> DeviceModelDb::BuildFamilyDeviceFilters(int32_t familyId) const {
  std::vector<DeviceFilterText> filters;
  // In application mode the driver API is preferred and WinUSB is the fallback; for DFU mode
  // makeFamily enters only WinUSB GUIDs.
  const uint32_t applicationKind = GetDriverApiGuid(familyId).empty() ? kKindWinUsb : kKindDriverApi;
  for (const ModelInfo& model : models_) {
    if (model.familyId != familyId) {
      continue;
    }
    filters.push_back(BuildDfuDeviceFilter(model, kModeApplication, applicationKind));
    filters.push_back(BuildDfuDeviceFilter(model, kModeDfu, kKindWinUsb));
  }
  return filters;
}

// Asks for WinUSB in both modes, unlike BuildFamilyDeviceFilters. An unknown model id gives an
// empty text with the mode still set.
DeviceFilterText DeviceModelDb::BuildModelDeviceFilter(uint64_t modelId, uint32_t mode) const {
  const ModelInfo* model = findModel(modelId);
  if (model == nullptr) {
    return {{}, mode};
  }
  return BuildDfuDeviceFilter(*model, mode, kKindWinUsb);
}

}  // namespace korsdk
