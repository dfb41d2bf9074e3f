#pragma once

#include <cstdint>

#include "core/runtime/corename.h"
#include "core/runtime/coreunknown.h"
#include "core/runtime/corevector.h"
#include "families/models/firmwaresection.h"

struct StreamFormatEntry {
  int32_t sampleRate;
  int32_t value1;
  int32_t value2;
};

struct StreamFormatList {
  const StreamFormatEntry* entries;
  int32_t count;
};

// A supported model: its identifiers, texts, rates and embedded sections.
// Records are made once and never changed, so readers need no lock.
class DeviceModelRecord : public CoreUnknown {
public:
  static constexpr uint64_t typeIdOf(uint16_t vendorId, uint16_t productId) {
    return (uint64_t(1) << 32) | (uint64_t(vendorId) << 16) | productId;
  }

  DeviceModelRecord() : sections(5) {}

  // False, and nothing appended, when the list cannot grow.
  bool appendSection(const FirmwareSection& section) { return sections.append(section); }
  // The first section of the kind, or null.
  const FirmwareSection* firstSectionOfKind(int32_t kind) const;
  // The version offered as an update: the first section flagged as compared,
  // else the first section, else 0.
  uint32_t availableVersion() const;

  uint64_t typeId = 0;
  uint64_t secondId = 0;  // 0: the record has none
  CoreName64 name;
  CoreName64 classId;
  int32_t lowestRate = 44100;
  int32_t highestRate = 44100;
  const StreamFormatList* formats = nullptr;
  CoreVector<FirmwareSection> sections;
};
