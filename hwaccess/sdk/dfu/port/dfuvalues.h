// Values of the DFU engine's interface that the ports and the device share:
// run modes, device property ids, reboot and upgrade flags, upgrade states.
#pragma once

#include <cstdint>

inline constexpr uint32_t TLDfuRunMode_Unknown = 0;
inline constexpr uint32_t TLDfuRunMode_Application = 1;
inline constexpr uint32_t TLDfuRunMode_Bootloader = 2;

inline constexpr uint32_t TLDfuDeviceProperty_VendorId = 1;
inline constexpr uint32_t TLDfuDeviceProperty_ProductId = 2;
inline constexpr uint32_t TLDfuDeviceProperty_BcdDevice = 3;
inline constexpr uint32_t TLDfuDeviceProperty_UsbManufacturerString = 4;
inline constexpr uint32_t TLDfuDeviceProperty_UsbProductString = 5;
inline constexpr uint32_t TLDfuDeviceProperty_UsbSerialNumberString = 6;
inline constexpr uint32_t TLDfuDeviceProperty_CurrentRunMode = 7;
inline constexpr uint32_t TLDfuDeviceProperty_DeviceInstanceIdString = 8;
inline constexpr uint32_t TLDfuDeviceProperty_PhysicalDeviceIdString = 9;

// Reboot by the vendor requests 0xF2/0xF3 instead of DFU_DETACH.
inline constexpr uint32_t TLDFU_REBOOT_FLAG_USE_XMOS_DFU_EXTENSIONS = 0x1;
// Select the target by XMOS_DFU_SELECTIMAGE instead of an alternate setting.
inline constexpr uint32_t TLDFU_UPGRADE_FLAG_USE_XMOS_DFU_EXTENSIONS = 0x1;
// Unlock the target by challenge and response before the download.
inline constexpr uint32_t TLDFU_UPGRADE_FLAG_UNLOCK_TARGET = 0x2;
// Withdrawn; open refuses it with a notice.
inline constexpr uint32_t TLDFU_DEVICE_FLAG_USE_XMOS_DFU_EXTENSIONS = 0x1;

inline constexpr uint32_t TLDfuUpgradeState_Idle = 0;
inline constexpr uint32_t TLDfuUpgradeState_Initializing = 1;
inline constexpr uint32_t TLDfuUpgradeState_InProgress = 2;
inline constexpr uint32_t TLDfuUpgradeState_Finished = 3;
inline constexpr uint32_t TLDfuUpgradeState_Failed = 4;

// The only enumerator type: USB DFU.
inline constexpr uint32_t TLDfuEnumeratorType_UsbDfu = 1;
