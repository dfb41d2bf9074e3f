// The table of the driver API's entry points as one loaded library provides
// them, and the rule that says which of them a library of a given version must
// export. An entry the version does not demand is never looked up and stays
// null; callers test an entry before calling it.
#pragma once

#include <usbaudio/tusbaudioapi.h>

#include <cstdint>
#include <span>

namespace korsdk {

struct TUsbAudioApiTable {
#define KORSDK_TABLE_ENTRY(name, result, parameters) result(*name) parameters = nullptr;
  TUSBAUDIO_ENTRY_POINTS(KORSDK_TABLE_ENTRY)
#undef KORSDK_TABLE_ENTRY
};

enum class TUsbAudioEntry : uint32_t {
#define KORSDK_ENTRY_ID(name, result, parameters) name,
  TUSBAUDIO_ENTRY_POINTS(KORSDK_ENTRY_ID)
#undef KORSDK_ENTRY_ID
      Count
};

inline constexpr uint32_t kTUsbAudioEntryCount = static_cast<uint32_t>(TUsbAudioEntry::Count);
static_assert(kTUsbAudioEntryCount == 81);

struct TUsbAudioEntryRequirement {
  TUsbAudioEntry entry;
  const char* name;
  // The lowest library version (major << 16 | minor) that must export it.
  uint32_t requiredFrom;
};

// Every entry after the two version entries, in the order a load looks them
// up: the base set, then the entries each later minor version added.
std::span<const TUsbAudioEntryRequirement> tUsbAudioVersionedEntries();

const char* tUsbAudioEntryName(TUsbAudioEntry entry);

// Stores a resolved address in the entry's slot.
void setTUsbAudioEntry(TUsbAudioApiTable& table, TUsbAudioEntry entry, void* address);
bool hasTUsbAudioEntry(const TUsbAudioApiTable& table, TUsbAudioEntry entry);

}  // namespace korsdk
