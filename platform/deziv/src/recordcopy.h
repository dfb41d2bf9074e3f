// A sent record copied for later delivery, so the sender may free its record
// and a message body's data as soon as send returns.
#pragma once

#include <cstdint>
#include <vector>

#include "deziv/records.h"

namespace Deziv {

class RecordCopy {
 public:
  // False (and nothing copied) for a record too short for its header or a
  // body whose data does not match its size.
  bool assign(const NetworkRecordHeader* record);

  // The copy; a body's data pointer points into this object.
  const NetworkRecordHeader* record();
  const NetworkRecordHeader& header() const { return *reinterpret_cast<const NetworkRecordHeader*>(bytes_.data()); }

 private:
  std::vector<uint64_t> bytes_;  // 8-byte aligned, like the records
  std::vector<uint8_t> data_;
  bool isBody_ = false;
};

}  // namespace Deziv
