// The classes of the library that callers make through the plug-in manager
// (alert boxes, dialog runners, the key-mapping editor). The factory is
// registered when the library is loaded and lives for the whole process.
#pragma once

#include "qel/plugins.h"

namespace QEL {

class GuiClassFactory final : public IClassFactory {
 public:
  static GuiClassFactory& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  tresult createInstance(const UID& classId, const UID& interfaceId, void** obj) override;
  void getVersion(PlugInVersionRecord& version) const override;
  int countClasses() const override;
  bool getClassDescription(PlugInClassRecord& description, int index) const override;
  bool getClassAttributes(IAttributeList& attributes, const UID& classId) override;

 private:
  GuiClassFactory() = default;
  ~GuiClassFactory() = default;
};

}  // namespace QEL
