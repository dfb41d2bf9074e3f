// The process-wide object table: objects published under a name.
#pragma once

#include <string>
#include <vector>

#include "qel/objecttable.h"

namespace QEL {

// Nobody owns the table through a count: retain and release answer 1 and change nothing. With the
// constructor and destructor private, other code can neither make nor delete one and goes through
// instance().
class ObjectTable final : public IObjectTable {
 public:
  static ObjectTable& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  tresult registerObject(IUnknown* object, const UID& classId, const char* name, int flags) override;
  tresult unregisterObject(IUnknown* object) override;
  IUnknown* getObjectByName(const char* name) const override;
  IUnknown* getObjectByClass(const UID& classId) const override;
  // The size is narrowed to int, the index type of getObjectAt and getNameAt; an empty table gives
  // 0.
  int countObjects() const override { return static_cast<int>(entries_.size()); }
  IUnknown* getObjectAt(int index) const override;
  const char* getNameAt(int index) const override;

 private:
  struct Entry {
    IUnknown* object;
    UID classId;
    std::string name;
    bool retained;
  };

  ObjectTable() = default;
  ~ObjectTable() = default;

  std::vector<Entry> entries_;
};

}  // namespace QEL
