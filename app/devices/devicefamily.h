// One loaded family: the plug-in manager's instance of its class and the
// family interface its factory made.
#pragma once

#include <string>
#include <utility>

#include "foundation/object/object.h"
#include "hostinterfaces/devicefamilymanagerinterface.h"
#include "qel/coreplugins.h"

namespace Gearbay {

class DeviceFamily : public QEL::Object {
  QEL_DECLARE_CLASS(DeviceFamily)

 public:
  DeviceFamily() = default;
  // Takes over the instance's reference and the family's; name is the
  // class's display name, for the log.
  DeviceFamily(QEL::ICoreClassInstance* classInstance, Host::DeviceFamilyManagerInterface* family,
               std::string name)
      : classInstance_(classInstance), family_(family), name_(std::move(name)) {}

  Host::DeviceFamilyManagerInterface* family() const { return family_; }
  const std::string& name() const { return name_; }

 protected:
  // Detaches and releases the family, then the class instance. What the
  // family throws meanwhile is logged and goes no further.
  ~DeviceFamily() override;

 private:
  QEL::ICoreClassInstance* classInstance_ = nullptr;
  Host::DeviceFamilyManagerInterface* family_ = nullptr;
  std::string name_;
};

}  // namespace Gearbay
