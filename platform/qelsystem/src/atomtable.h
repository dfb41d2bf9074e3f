// The process-wide atom table. It and its atoms are never destroyed: signal
// groups are observed and forgotten from exit handlers that may run after
// every static destructor.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "atomtableentry.h"
#include "qel/atoms.h"

namespace QEL {

class AtomTable final : public IAtomTable {
 public:
  static AtomTable& instance();

  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  IAtom* createAtom(const char* name) override;
  IAtom* findAtom(const char* name) override;

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  AtomTable() = default;
  ~AtomTable() = default;

  std::mutex mutex_;
  // The atoms are allocated one by one, so none moves when the map grows.
  std::unordered_map<std::string, AtomTableEntry*, NameHash, std::equal_to<>> atoms_;
};

}  // namespace QEL
