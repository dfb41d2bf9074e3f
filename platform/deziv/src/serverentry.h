// The library's own copy of a published server: a publisher's texts need
// only live for the publish call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "deziv/records.h"

namespace Deziv {

class ServerSnapshot {
 public:
  explicit ServerSnapshot(const LocalServerRecord& record);

  // Points into this snapshot.
  const LocalServerRecord& record() const { return record_; }
  void setFlags(int32_t flags) { record_.flags = flags; }

 private:
  std::string name_, category_, classId_, deviceId_;
  LocalServerRecord record_;
};

struct ServerEntry {
  int32_t id = 0;
  const void* key = nullptr;
  int32_t mode = 0;
  void* context = nullptr;
  std::shared_ptr<ServerSnapshot> snapshot;  // replaced, never changed, once handed to a listener
};

}  // namespace Deziv
