// Four-character codes that name requests and interfaces between the
// application and the hardware-access plug-ins. Written in value order:
// 'IFac' is 0x49466163, so its bytes in memory read "caFI".
#pragma once

#include <cstdint>

namespace Gearbay::Host {

constexpr uint32_t fourCharCode(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint32_t(uint8_t(c[3]));
}

// Request kinds.
constexpr uint32_t kInterfaceRequestKind = 0x49466163;      // 'IFac'
constexpr uint32_t kFirmwareInfoRequestKind = 0x46496E66;   // 'FInf'
constexpr uint32_t kAudioSettingsRequestKind = 0x41536574;  // 'ASet'
constexpr uint32_t kAudioParametersRequestKind = 0x41506172;  // 'APar'
constexpr uint32_t kClockStatusRequestKind = 0x436C6B73;    // 'Clks'
constexpr uint32_t kProductIdRequestKind = 0x50444964;      // 'PDId'
constexpr uint32_t kStreamStateRequestKind = 0x41537472;    // 'AStr'

// Interface codes asked for through an InterfaceRequest or a class factory.
// The host offers none of 'DAtH', 'MIOH', 'DScH', 'GACF' and 'GAPF'; they are
// named so that the host can answer them as agreed.
constexpr uint32_t kDeviceFamilyManagerCode = 0x44464D67;  // 'DFMg'
constexpr uint32_t kConstructorHookCode = 0x43746F72;      // 'Ctor'
constexpr uint32_t kUsbHidManagerCode = 0x5548494D;        // 'UHIM'
constexpr uint32_t kDAtHCode = 0x44417448;                 // 'DAtH'
constexpr uint32_t kMIOHCode = 0x4D494F48;                 // 'MIOH'
constexpr uint32_t kDScHCode = 0x44536348;                 // 'DScH'
constexpr uint32_t kGACFCode = 0x47414346;                 // 'GACF'
constexpr uint32_t kGAPFCode = 0x47415046;                 // 'GAPF'
constexpr uint32_t kDeviceExtensionCode = 0x4465444D;      // 'DeDM'

// Device types answered by HostDeviceInterface::getDeviceType.
constexpr uint32_t kAudioDeviceType = 0x41756464;  // 'Audd'
constexpr uint32_t kMidiDeviceType = 0x4D696464;   // 'Midd'

}  // namespace Gearbay::Host
