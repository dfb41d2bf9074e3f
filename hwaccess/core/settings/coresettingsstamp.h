// Which of a settings file's two twins was written last. The modification
// times decide to the nanosecond; a file system keeps them coarser (ext4
// with small inodes, FAT, some network mounts) or two saves fall into one
// clock tick, so every twin save also numbers the file it writes, in an
// extended attribute: the higher number wins a tie. A file without the
// number (written before it existed, or on a file system without extended
// attributes) counts as 0.
#pragma once

#include <cstdint>

#include "core/io/corepath.h"

struct CoreSettingsStamp {
  int64_t seconds = 0;  // 0 for a missing file
  int64_t nanoseconds = 0;
  uint64_t generation = 0;

  static CoreSettingsStamp of(const CorePath& path);
  bool isNewerThan(const CoreSettingsStamp& other) const;
};

// Numbers a file one above the higher of the twins' numbers; false when the
// file system keeps no number (the times alone then decide).
bool coreNumberSettingsSave(const CorePath& file, const CorePath& twinA, const CorePath& twinB);
