/*
 * Searches a record's sections in stored order, so the earliest match wins.
 */
#include "families/models/devicemodelrecord.h"

const FirmwareSection* DeviceModelRecord::firstSectionOfKind(int32_t kind) const {
  for (const FirmwareSection& section : sections) {
    if (section.index == kind) return &section;
  }
  return nullptr;
}

uint32_t DeviceModelRecord::availableVersion() const {
  for (const FirmwareSection& section : sections) {
    // Tests one bit, so flags of 3 pass and 2 do not.
    if (section.flags & FirmwareSection::kComparedVersion) return section.version;
  }
  return sections.empty() ? 0 : sections[0].version;
}
