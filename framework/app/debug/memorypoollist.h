// The process-wide list of memory pools whose statistics the debug menu
// prints. Pools register a record of their own and keep it up to date.
#pragma once

#include <cstdint>
#include <vector>

namespace QEL {

struct MemoryPoolRecord {
  const char* name = "";
  int32_t elementSize = 0;
  int32_t elementCount = 0;
  int32_t elementsInUse = 0;
};

class MemoryPoolList {
 public:
  // The list, made on first use.
  static MemoryPoolList& instance();

  // Records are not copied: a pool removes its record before it goes.
  void add(const MemoryPoolRecord* record);
  void remove(const MemoryPoolRecord* record);

  // The pool's bytes: elements rounded up to 16 bytes, plus 16.
  static int64_t bytesOf(const MemoryPoolRecord& record);

  // Writes one line per pool and the total through the debug output.
  void printStatistics() const;

 private:
  std::vector<const MemoryPoolRecord*> records;
};

}  // namespace QEL
