// The wire protocol of the DFU engine in one place: the USB DFU 1.1 class
// requests, the vendor class requests 0xF2 to 0xF4, the vendor requests 0xD1
// to 0xD5 of the bootloader, the DFU functional descriptor and the states and
// status codes of DFU 1.1. Every request goes to the DFU interface (wIndex =
// its number); multi-byte fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tldfu::dfuwire {

// bmRequestType: class or vendor request to an interface, by direction.
inline constexpr uint8_t kClassOut = 0x21;
inline constexpr uint8_t kClassIn = 0xA1;
inline constexpr uint8_t kVendorOut = 0x41;
inline constexpr uint8_t kVendorIn = 0xC1;

// DFU 1.1 class requests.
inline constexpr uint8_t kDetach = 0x00;
inline constexpr uint8_t kDnload = 0x01;
inline constexpr uint8_t kGetStatus = 0x03;
inline constexpr uint8_t kClrStatus = 0x04;
inline constexpr uint8_t kGetState = 0x05;
inline constexpr uint8_t kAbort = 0x06;

// Vendor class requests of the DFU interface (sent as class requests).
inline constexpr uint8_t kRebootToBootloader = 0xF2;
inline constexpr uint8_t kRebootToApplication = 0xF3;
inline constexpr uint8_t kSelectImage = 0xF4;  // XMOS_DFU_SELECTIMAGE, wValue = target id

// Vendor requests of the bootloader.
inline constexpr uint8_t kStoreImageMetadataHeader = 0xD1;  // OUT, 60 bytes
inline constexpr uint8_t kCheckImageCompatibility = 0xD2;   // IN, 4 bytes, wValue = target id
inline constexpr uint8_t kGetUnlockToken = 0xD3;            // IN, 80 bytes, wValue = target id
inline constexpr uint8_t kUnlockTarget = 0xD4;              // OUT, 32 bytes
inline constexpr uint8_t kSetTargetRegion = 0xD5;           // OUT, 16 bytes, wValue = target id

inline constexpr size_t kStatusLength = 6;
inline constexpr size_t kStateLength = 1;
inline constexpr size_t kMetadataHeaderLength = 60;
inline constexpr size_t kCompatibilityLength = 4;
inline constexpr size_t kUnlockTokenLength = 80;
inline constexpr size_t kUnlockResponseLength = 32;
inline constexpr size_t kTargetRegionLength = 16;
inline constexpr size_t kMaxTransferLength = 65535;

// Unlock token: size, key generation, 14 bytes the host leaves alone, the
// 64-byte challenge.
inline constexpr size_t kTokenSizeOffset = 0;
inline constexpr size_t kTokenKeyGenerationOffset = 1;
inline constexpr size_t kTokenChallengeOffset = 16;
inline constexpr size_t kTokenChallengeLength = 64;

// A non-zero compatibility answer becomes 0xEE000000 with the device's
// 14-bit reason.
inline constexpr uint32_t kIncompatibleStatusBase = 0xEE000000;
inline constexpr uint32_t kIncompatibleReasonMask = 0x3FFF;

// The DFU interface: class 0xFE, subclass 1; protocol 1 in the run-time
// (application) mode, 2 in DFU mode (the bootloader).
inline constexpr uint8_t kProtocolRuntime = 1;
inline constexpr uint8_t kProtocolDfuMode = 2;

// DFU functional descriptor.
inline constexpr uint8_t kFunctionalDescriptorType = 0x21;
inline constexpr size_t kFunctionalDescriptorLength = 9;
inline constexpr size_t kFunctionalAttributes = 2;
inline constexpr size_t kFunctionalDetachTimeOut = 3;
inline constexpr size_t kFunctionalTransferSize = 5;
inline constexpr size_t kFunctionalBcdDfu = 7;
inline constexpr uint8_t kAttributeCanDnload = 0x01;
inline constexpr uint8_t kAttributeManifestationTolerant = 0x04;
inline constexpr uint8_t kAttributeWillDetach = 0x08;
inline constexpr uint16_t kBcdDfu11 = 0x0110;

// DFU 1.1 states.
inline constexpr uint8_t kAppIdle = 0;
inline constexpr uint8_t kAppDetach = 1;
inline constexpr uint8_t kDfuIdle = 2;
inline constexpr uint8_t kDfuDnloadSync = 3;
inline constexpr uint8_t kDfuDnbusy = 4;
inline constexpr uint8_t kDfuDnloadIdle = 5;
inline constexpr uint8_t kDfuManifestSync = 6;
inline constexpr uint8_t kDfuManifest = 7;
inline constexpr uint8_t kDfuManifestWaitReset = 8;
inline constexpr uint8_t kDfuUploadIdle = 9;
inline constexpr uint8_t kDfuError = 10;

// DFU 1.1 bStatus values (0 OK to 15 errSTALLEDPKT).
inline constexpr uint8_t kStatusOk = 0;
inline constexpr uint8_t kStatusErrVerify = 7;

}  // namespace tldfu::dfuwire
