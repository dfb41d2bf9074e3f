// The records the USB-audio driver writes into a caller's buffer for the
// calls whose parameters it leaves untyped. Each is read as a whole record,
// and the capacity passed along counts records of this size.
#pragma once

#include <cstddef>
#include <cstdint>

// TUSBAUDIO_GetASIOInstanceInfo: one ASIO instance's current state.
struct DriverAsioInstanceInfo {
  static constexpr uint32_t kMaxBufferSizes = 16;
  uint32_t sampleRate;
  uint32_t bufferSize;  // the preferred size now in use
  uint32_t bufferSizeCount;
  uint32_t bufferSizes[kMaxBufferSizes];
};
static_assert(sizeof(DriverAsioInstanceInfo) == 76);
static_assert(offsetof(DriverAsioInstanceInfo, bufferSizes) == 12);

// TUSBAUDIO_GetSupportedClockSources: one clock source with the driver's name.
struct DriverClockSource {
  static constexpr uint32_t kNameLength = 64;
  uint32_t id;
  uint32_t flags;
  char16_t name[kNameLength];  // zero-terminated within its length
};
static_assert(sizeof(DriverClockSource) == 136);
static_assert(offsetof(DriverClockSource, flags) == 4);
static_assert(offsetof(DriverClockSource, name) == 8);

// TUSBAUDIO_GetSupportedStreamFormats and TUSBAUDIO_GetCurrentStreamFormat:
// one stream format. The first word tells formats apart.
struct DriverStreamFormat {
  uint32_t bitsPerSample;
  uint32_t channelCount;
  uint32_t reserved[6];
};
static_assert(sizeof(DriverStreamFormat) == 32);
static_assert(offsetof(DriverStreamFormat, channelCount) == 4);

// TUSBAUDIO_ReadDeviceNotification's kinds that the device object follows.
constexpr uint32_t kDriverNotifySampleRate = 1;
constexpr uint32_t kDriverNotifyParameters = 2;
constexpr uint32_t kDriverNotifyState = 7;
// TUSBAUDIO_RegisterDeviceNotification's categories, one per kind.
constexpr uint32_t kDriverNotifyCategorySampleRate = 0x01;
constexpr uint32_t kDriverNotifyCategoryParameters = 0x02;
constexpr uint32_t kDriverNotifyCategoryState = 0x20;
// The categories the device object asks for.
constexpr uint32_t kDriverNotifyCategories = 35;
static_assert(kDriverNotifyCategories ==
              (kDriverNotifyCategorySampleRate | kDriverNotifyCategoryParameters | kDriverNotifyCategoryState));
