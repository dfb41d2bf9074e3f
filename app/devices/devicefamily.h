// One loaded family: the plug-in manager's instance of its class and the
// family interface its factory made.
#pragma once

#include "foundation/object/object.h"
#include "hostinterfaces/devicefamilymanagerinterface.h"
#include "qel/coreplugins.h"

namespace Gearbay {

class DeviceFamily : public QEL::Object {
  QEL_DECLARE_CLASS(DeviceFamily)

 public:
  DeviceFamily() = default;
  // Takes over the instance's reference and the family's.
  DeviceFamily(QEL::ICoreClassInstance* classInstance, Host::DeviceFamilyManagerInterface* family)
      : classInstance_(classInstance), family_(family) {}

  Host::DeviceFamilyManagerInterface* family() const { return family_; }

 protected:
  // Detaches and releases the family, then the class instance.
  ~DeviceFamily() override;

 private:
  QEL::ICoreClassInstance* classInstance_ = nullptr;
  Host::DeviceFamilyManagerInterface* family_ = nullptr;
};

}  // namespace Gearbay
