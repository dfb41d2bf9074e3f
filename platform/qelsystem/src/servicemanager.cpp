// The process's one service manager.
#include <algorithm>
#include <vector>

#include "qel/services.h"

namespace QEL {

namespace {

// Keeps services in the order they registered and stops them in reverse, so a later service goes
// down before those it may build on. The list holds one reference to each service from
// registerService until unregisterService.
class ServiceManager final : public IServiceManager {
 public:
  tresult queryInterface(const UID& requested, void** obj) override {
    if (obj == nullptr) {
      return kResultFailed;
    }
    if (requested == kIUnknownUID || requested == IServiceManager::iid) {
      *obj = static_cast<IServiceManager*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The count is constant because the manager lives as long as the process; that is why
  // queryInterface hands out the pointer without retaining.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  void startServices(int) override {
    if (started_) {
      return;
    }
    started_ = true;
    // A service may register another while it starts: walk by index.
    for (size_t i = 0; i < services_.size(); ++i) {
      services_[i]->startService();
    }
  }

  void stopServices() override {
    if (!started_) {
      return;
    }
    // Cleared before the loop, so a service that unregisters from its own stopService is not
    // stopped a second time.
    started_ = false;
    for (size_t i = services_.size(); i-- > 0;) {
      // A stopService may unregister others and shrink the list, so the index is checked again
      // before use.
      if (i < services_.size()) {
        services_[i]->stopService();
      }
    }
  }

  bool isStarted() const override { return started_; }

  tresult registerService(IService* service) override {
    if (service == nullptr) {
      return kInvalidArgumentResult;
    }
    // A duplicate takes no second reference, so one unregisterService always balances one
    // successful registration.
    if (std::find(services_.begin(), services_.end(), service) != services_.end()) {
      return kResultFalse;
    }
    service->retain();
    services_.push_back(service);
    if (started_) {
      service->startService();
    }
    return kResultOk;
  }

  tresult unregisterService(IService* service) override {
    auto found = std::find(services_.begin(), services_.end(), service);
    if (found == services_.end()) {
      return kResultFalse;
    }
    // Erased first, so a nested call no longer finds it; released last, because stopService still
    // needs the object.
    services_.erase(found);
    if (started_) {
      service->stopService();
    }
    service->release();
    return kResultOk;
  }

 private:
  static constexpr tresult kInvalidArgumentResult = static_cast<tresult>(0x80070057u);

  std::vector<IService*> services_;
  bool started_ = false;
};

}  // namespace

}  // namespace QEL

QEL_EXPORT QEL::IServiceManager* QELGetServiceManager() {
  static QEL::ServiceManager* const manager = new QEL::ServiceManager();
  return manager;
}
