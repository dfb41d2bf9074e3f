// The DFU engine's functions: find USB DFU devices by filter text, open them,
// read their properties, reboot them between application and bootloader,
// load firmware images and run an upgrade, all through 32-bit handles
// (0 is "no handle"). Every function returns a TLSTATUS, never throws and
// may be called from any thread.
//
// With the "DFUAPI" trace module at level 6 each call writes a line on entry
// ("[ " and its arguments) and one on exit ("] ").
#pragma once

#include <cstdint>

#include "sdk/base/tlstatus.h"
#include "sdk/dfu/port/dfuvalues.h"
#include "sdk/images/dfuimageproperty.h"

TLSTATUS TLDFU_EnumerateUsbDfuDevices(const char* deviceFilterDescription, uint32_t* enumerationHandle,
                                      uint32_t* deviceCount, uint32_t retryCount, uint32_t retryDelay,
                                      uint32_t flags) noexcept;
TLSTATUS TLDFU_CloseEnumeration(uint32_t enumerationHandle) noexcept;
TLSTATUS TLDFU_OpenDevice(uint32_t enumerationHandle, uint32_t deviceIndex, uint32_t* deviceHandle,
                          uint32_t flags) noexcept;
TLSTATUS TLDFU_CloseDevice(uint32_t deviceHandle) noexcept;
TLSTATUS TLDFU_GetDevicePropertyUint(uint32_t deviceHandle, uint32_t propertyId, uint32_t* propertyValue) noexcept;
// The text always ends with a NUL item; stringBufferMaxItems counts UTF-16 items.
TLSTATUS TLDFU_GetDevicePropertyString(uint32_t deviceHandle, uint32_t propertyId, char16_t* stringBuffer,
                                       uint32_t stringBufferMaxItems) noexcept;
TLSTATUS TLDFU_RebootDevice(uint32_t deviceHandle, uint32_t runMode, uint32_t flags) noexcept;
// The device keeps the image while the upgrade runs, so the image handle may
// be unloaded meanwhile.
TLSTATUS TLDFU_StartUpgrade(uint32_t deviceHandle, uint32_t imageHandle, uint32_t targetId,
                            uint32_t flags) noexcept;
// Only upgradeState is required; the out-parameters are written on success only.
TLSTATUS TLDFU_GetUpgradeStatus(uint32_t deviceHandle, uint32_t* upgradeState, uint64_t* currentBytes,
                                uint64_t* totalBytes, TLSTATUS* completionStatus) noexcept;
// TLSTATUS_ABORTED when it had to stop an upgrade that was still running.
TLSTATUS TLDFU_FinishUpgrade(uint32_t deviceHandle, uint32_t flags) noexcept;
TLSTATUS TLDFU_LoadFirmwareImageFromFile(const char16_t* filePathAndName, uint32_t imageType, uint32_t* imageHandle,
                                         uint32_t flags) noexcept;
// The bytes are copied; the caller keeps its buffer.
TLSTATUS TLDFU_LoadFirmwareFromBuffer(const uint8_t* buffer, uint64_t bufferSize, uint32_t imageType,
                                      uint32_t* imageHandle, uint32_t flags) noexcept;
TLSTATUS TLDFU_UnloadFirmwareImage(uint32_t imageHandle) noexcept;
