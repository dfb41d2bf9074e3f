/*
 * Ties each driver entry point to its name, its slot in the function table and the lowest library
 * version that must export it. The requirement list is written by hand, while the name array and
 * the two switches expand from the same entry-point list as the enum and the table struct, so
 * these cannot drift apart. A load can walk the requirements, store each resolved address with the
 * setter and later test a slot with the query. Everything here is constant data or works on the
 * caller's table, so there is no shared state to lock.
 */
#include "sdk/driverapi/tusbaudioapitable.h"

#include <array>

namespace korsdk {

namespace {

// Packs a version so that plain integer comparison orders it: v(5, 9) is 327689 and v(5, 10) is
// 327690, so 5.10 ranks above 5.9, which comparing them as text would get wrong.
constexpr uint32_t v(uint32_t major, uint32_t minor) { return TUsbAudioApiVersion(major, minor); }

// Uses one token for both the enumerator and the export name, so the two always match and a name
// missing from the enum does not compile.
#define E(name, version) TUsbAudioEntryRequirement{TUsbAudioEntry::name, #name, version}
// The array's size is deduced from the list, and the assertion below checks it: 61 base entries
// and 18 later ones make 79, plus the two version entries gives 81. By these rows a 5.4 library
// must export 65 of them, the base set and the four added up to 5.4.
constexpr std::array kVersionedEntries{
    // The base set, demanded by every library of major version 5 or later.
    E(TUSBAUDIO_RegisterPnpNotification, v(5, 0)),
    E(TUSBAUDIO_UnregisterPnpNotification, v(5, 0)),
    E(TUSBAUDIO_EnumerateDevices, v(5, 0)),
    E(TUSBAUDIO_GetDeviceCount, v(5, 0)),
    E(TUSBAUDIO_OpenDeviceByIndex, v(5, 0)),
    E(TUSBAUDIO_OpenDeviceByChannelIdString, v(5, 0)),
    E(TUSBAUDIO_CloseDevice, v(5, 0)),
    E(TUSBAUDIO_GetDeviceProperties, v(5, 0)),
    E(TUSBAUDIO_GetDeviceInstanceIdString, v(5, 0)),
    E(TUSBAUDIO_GetDeviceContainerIdString, v(5, 0)),
    E(TUSBAUDIO_GetChannelIndexForChannelIdString, v(5, 0)),
    E(TUSBAUDIO_GetChannelIdString, v(5, 0)),
    E(TUSBAUDIO_RegisterDeviceNotification, v(5, 0)),
    E(TUSBAUDIO_ReadDeviceNotification, v(5, 0)),
    E(TUSBAUDIO_GetSupportedSampleRates, v(5, 0)),
    E(TUSBAUDIO_GetCurrentSampleRate, v(5, 0)),
    E(TUSBAUDIO_SetSampleRate, v(5, 0)),
    E(TUSBAUDIO_GetSupportedClockSources, v(5, 0)),
    E(TUSBAUDIO_GetClockSourceStatus, v(5, 0)),
    E(TUSBAUDIO_GetCurrentClockSource, v(5, 0)),
    E(TUSBAUDIO_SetCurrentClockSource, v(5, 0)),
    E(TUSBAUDIO_GetSupportedStreamFormats, v(5, 0)),
    E(TUSBAUDIO_GetCurrentStreamFormat, v(5, 0)),
    E(TUSBAUDIO_SetCurrentStreamFormat, v(5, 0)),
    E(TUSBAUDIO_GetStreamFormatSelectionMode, v(5, 0)),
    E(TUSBAUDIO_GetChannelProperties, v(5, 0)),
    E(TUSBAUDIO_GetChannelInfo, v(5, 0)),
    E(TUSBAUDIO_GetVolumeMuteInfo, v(5, 0)),
    E(TUSBAUDIO_GetVolume, v(5, 0)),
    E(TUSBAUDIO_SetVolume, v(5, 0)),
    E(TUSBAUDIO_GetMute, v(5, 0)),
    E(TUSBAUDIO_SetMute, v(5, 0)),
    E(TUSBAUDIO_GetUsbConfigDescriptor, v(5, 0)),
    E(TUSBAUDIO_GetUsbStringDescriptorString, v(5, 0)),
    E(TUSBAUDIO_AudioControlRequestSet, v(5, 0)),
    E(TUSBAUDIO_AudioControlRequestGet, v(5, 0)),
    E(TUSBAUDIO_ClassVendorRequestOut, v(5, 0)),
    E(TUSBAUDIO_ClassVendorRequestIn, v(5, 0)),
    E(TUSBAUDIO_GetDriverInfo, v(5, 0)),
    E(TUSBAUDIO_GetASIOInstanceInfo, v(5, 0)),
    E(TUSBAUDIO_SetASIOBufferPreferredSize, v(5, 0)),
    E(TUSBAUDIO_GetDeviceUsbMode, v(5, 0)),
    E(TUSBAUDIO_GetClientInfo, v(5, 0)),
    E(TUSBAUDIO_GetDeviceStreamingMode, v(5, 0)),
    E(TUSBAUDIO_SetDeviceStreamingMode, v(5, 0)),
    E(TUSBAUDIO_LoadFirmwareImageFromBuffer, v(5, 0)),
    E(TUSBAUDIO_LoadFirmwareImageFromFile, v(5, 0)),
    E(TUSBAUDIO_GetFirmwareImageSize, v(5, 0)),
    E(TUSBAUDIO_UnloadFirmwareImage, v(5, 0)),
    E(TUSBAUDIO_GetFirmwareImage, v(5, 0)),
    E(TUSBAUDIO_StartDfuDownload, v(5, 0)),
    E(TUSBAUDIO_StartDfuUpload, v(5, 0)),
    E(TUSBAUDIO_StartDfuRevertToFactoryImage, v(5, 0)),
    E(TUSBAUDIO_GetDfuStatus, v(5, 0)),
    E(TUSBAUDIO_EndDfuProc, v(5, 0)),
    E(TUSBAUDIO_GetDspProperty, v(5, 0)),
    E(TUSBAUDIO_SetDspProperty, v(5, 0)),
    E(TUSBAUDIO_QueryDriverStatistics, v(5, 0)),
    E(TUSBAUDIO_ResetDriverStatistics, v(5, 0)),
    E(TUSBAUDIO_StatusCodeStringW, v(5, 0)),
    E(TUSBAUDIO_StatusCodeStringA, v(5, 0)),
    // What later minor versions added.
    E(TUSBAUDIO_SetPreferredASIODevice, v(5, 1)),
    E(TUSBAUDIO_ClearPreferredASIODevice, v(5, 1)),
    E(TUSBAUDIO_QueryDeviceStatistics, v(5, 2)),
    E(TUSBAUDIO_GetControlPanelOptions, v(5, 4)),
    E(TUSBAUDIO_GetExtendedInfo, v(5, 5)),
    E(TUSBAUDIO_SetSoundDeviceProfile, v(5, 6)),
    E(TUSBAUDIO_SetHwChannelHiddenFlags, v(5, 7)),
    E(TUSBAUDIO_GetCustomString, v(5, 8)),
    E(TUSBAUDIO_GetASIOInstanceCount, v(5, 9)),
    E(TUSBAUDIO_GetASIOInstanceDetails, v(5, 9)),
    E(TUSBAUDIO_GetASIORelation, v(5, 9)),
    E(TUSBAUDIO_GetASIOInstanceAllowed, v(5, 9)),
    E(TUSBAUDIO_GetStreamChannelCount, v(5, 10)),
    E(TUSBAUDIO_GetStreamChannelIds, v(5, 10)),
    E(TUSBAUDIO_EnablePeakMeters, v(5, 10)),
    E(TUSBAUDIO_DisablePeakMeters, v(5, 10)),
    E(TUSBAUDIO_GetPeakMeters, v(5, 10)),
    E(TUSBAUDIO_SetVirtualSoundDeviceProfile, v(5, 12)),
};
#undef E

// Every entry but the two version entries appears once.
static_assert(kVersionedEntries.size() + 2 == kTUsbAudioEntryCount);

// Expanded in the same order as the enum, so an enumerator's value is the index of its name.
constexpr std::array<const char*, kTUsbAudioEntryCount> kEntryNames{
#define KORSDK_ENTRY_NAME(name, result, parameters) #name,
    TUSBAUDIO_ENTRY_POINTS(KORSDK_ENTRY_NAME)
#undef KORSDK_ENTRY_NAME
};

}  // namespace

// The span views a constant with static lifetime, so callers may keep it.
std::span<const TUsbAudioEntryRequirement> tUsbAudioVersionedEntries() { return kVersionedEntries; }

// Count, or a value cast from beyond it, gives an empty text rather than null: index 81 fails the
// test against size 81.
const char* tUsbAudioEntryName(TUsbAudioEntry entry) {
  auto index = static_cast<uint32_t>(entry);
  return index < kEntryNames.size() ? kEntryNames[index] : "";
}

// Each case casts the untyped address to its own slot's function type. Nothing checks the
// signature, so the address must belong to the entry named. A null address empties the slot.
void setTUsbAudioEntry(TUsbAudioApiTable& table, TUsbAudioEntry entry, void* address) {
  switch (entry) {
#define KORSDK_SET_ENTRY(name, result, parameters)                \
  case TUsbAudioEntry::name:                                      \
    table.name = reinterpret_cast<decltype(table.name)>(address); \
    break;
    TUSBAUDIO_ENTRY_POINTS(KORSDK_SET_ENTRY)
#undef KORSDK_SET_ENTRY
    case TUsbAudioEntry::Count:
      break;
  }
}

bool hasTUsbAudioEntry(const TUsbAudioApiTable& table, TUsbAudioEntry entry) {
  switch (entry) {
#define KORSDK_HAS_ENTRY(name, result, parameters) \
  case TUsbAudioEntry::name:                       \
    return table.name != nullptr;
    TUSBAUDIO_ENTRY_POINTS(KORSDK_HAS_ENTRY)
#undef KORSDK_HAS_ENTRY
    case TUsbAudioEntry::Count:
      break;
  }
  // Reached for Count or a value outside the enum; neither has a slot, so the answer is false.
  return false;
}

}  // namespace korsdk
