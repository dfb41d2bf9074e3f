/*
 * Keeps a vector of pointers to pool records and prints a usage report from them on demand. The
 * figures are read from the records while printing, so they are current, but every listed record
 * must still be alive then.
 */
#include "app/debug/memorypoollist.h"

#include <algorithm>
#include <mutex>

#include "foundation/text/textoutput.h"
#include "qel/system.h"

namespace QEL {

MemoryPoolList& MemoryPoolList::instance() {
  static MemoryPoolList list;
  return list;
}

void MemoryPoolList::add(const MemoryPoolRecord* record) {
  if (record != nullptr) {
    records.push_back(record);
  }
}

void MemoryPoolList::remove(const MemoryPoolRecord* record) {
  // Erases all entries equal to this pointer; a record that was never added changes nothing.
  records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

int64_t MemoryPoolList::bytesOf(const MemoryPoolRecord& record) {
  // Rounds up to a multiple of 16: 20 gives 35 / 16 * 16 = 32. Computed in 64 bits so that large
  // pools do not overflow.
  const int64_t element = (int64_t(record.elementSize) + 15) / 16 * 16;
  return element * record.elementCount + 16;
}

void MemoryPoolList::printStatistics() const {
  QELDebugPrintCString("### Memory Pool Statistics ###");
  QELDebugPrintCString("\n");
  int64_t total = 0;
  for (const MemoryPoolRecord* record : records) {
    const int64_t bytes = bytesOf(*record);
    // A pool without elements counts as 0 % used, which avoids dividing by zero.
    const float used = record->elementCount != 0
                           ? static_cast<float>(record->elementsInUse) / static_cast<float>(record->elementCount) * 100.0f
                           : 0.0f;
    debugPrintf("# %s : %d x %d = %.2f KBytes [%03.2f %%]\n", record->name, record->elementCount,
                record->elementSize, static_cast<double>(bytes) / 1024.0, static_cast<double>(used));
    total += bytes;
  }
  debugPrintf("Total %.2f MB allocated\n", static_cast<double>(total) / 1048576.0);
}

}  // namespace QEL
