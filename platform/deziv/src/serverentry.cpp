/*
 * Copies a published record's texts into strings the snapshot owns and builds a record that points
 * at them.
 */
#include "serverentry.h"

namespace Deziv {

namespace {
// Building a std::string from null is undefined, so a null text becomes an empty one.
std::string textOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }
}  // namespace

ServerSnapshot::ServerSnapshot(const LocalServerRecord& record)
    : name_(textOf(record.name)),
      category_(textOf(record.category)),
      classId_(textOf(record.classId)),
      deviceId_(textOf(record.deviceId)) {
  record_.size = sizeof(LocalServerRecord);
  // These point into this object's own strings, so snapshots must be shared by pointer: a copy's
  // record would still refer to the original's texts.
  record_.name = name_.c_str();
  record_.category = category_.c_str();
  record_.classId = classId_.c_str();
  record_.deviceId = deviceId_.c_str();
  record_.flags = record.flags;
}

}  // namespace Deziv
