// One atom of the atom table: its name and the subject that stands for it.
#pragma once

#include <string>
#include <utility>

#include "qel/atoms.h"

namespace QEL {

class AtomTableEntry final : public IAtom, public ISubject {
 public:
  explicit AtomTableEntry(std::string name) : name_(std::move(name)) {}
  AtomTableEntry(const AtomTableEntry&) = delete;
  AtomTableEntry& operator=(const AtomTableEntry&) = delete;

  // Both bases are IUnknown; IAtom's table answers for the object.
  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  const char* getName() const override { return name_.c_str(); }

  void addObserver(IObserver* observer) override;
  void removeObserver(IObserver* observer) override;
  void signal(IMessage* message) override;
  void deferSignal(IMessage* message) override;

 private:
  // Atoms are never destroyed (see the table), so this never runs.
  ~AtomTableEntry() = default;

  const std::string name_;
};

}  // namespace QEL
