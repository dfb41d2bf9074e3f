// The service manager of the system library (qelsystem): background
// services that run while the application runs, started together after
// start-up and stopped together before shut-down. Main thread only.
#pragma once

#include "qel/base.h"

namespace QEL {

class IService : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x5C1F7B3E, 0x94A2, 0x4D06, 0xA71B, 0x2E8D04C6F935);

  virtual void startService() = 0;  // 3
  virtual void stopService() = 0;   // 4

 protected:
  ~IService() = default;
};

class IServiceManager : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xD40B2E17, 0x3A6C, 0x4F85, 0x9E20, 0x7C15A8B3D462);

  // 3: starts every registered service in registration order (flags: none
  // defined; pass 0); a second start does nothing.
  virtual void startServices(int flags) = 0;
  // 4: stops them in the reverse order; does nothing unless started.
  virtual void stopServices() = 0;
  virtual bool isStarted() const = 0;  // 5
  // 6: retained until unregistered; a service registered while the others
  // run is started at once. kResultFalse when it is registered already.
  virtual tresult registerService(IService* service) = 0;
  // 7: stopped first when the others run; kResultFalse when not registered.
  virtual tresult unregisterService(IService* service) = 0;

 protected:
  ~IServiceManager() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IServiceManager* QELGetServiceManager();
