// Offers the classes of one "Core" plug-in to the plug-in manager, made from
// the plug-in's constant class records.
#pragma once

#include <string>
#include <vector>

#include "qel/coreplugins.h"
#include "qel/plugins.h"
#include "qel/refcountedobject.h"

namespace QEL {

class CoreClassFactory final : public RefCountedObject<IClassFactory> {
 public:
  // Records whose class identifier is not a UID are left out.
  explicit CoreClassFactory(const CoreClassInfoBundle& bundle);

  tresult createInstance(const UID& classId, const UID& interfaceId, void** obj) override;
  void getVersion(PlugInVersionRecord& version) const override;
  int countClasses() const override;
  bool getClassDescription(PlugInClassRecord& description, int index) const override;
  bool getClassAttributes(IAttributeList&, const UID&) override { return false; }

 private:
  struct OfferedClass {
    UID classId;
    const CoreClassInfo* info;
    IStringObject* category;
    IStringObject* name;
  };

  ~CoreClassFactory() override;

  std::vector<OfferedClass> classes_;
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
bool parseBracedUID(const char* text, UID& uid);

}  // namespace QEL
