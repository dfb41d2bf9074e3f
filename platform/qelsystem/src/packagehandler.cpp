// The package handler of a library that reads no package format: every
// file is "not a package", so folders are all that callers ever see.
#include "qel/packages.h"

namespace QEL {
namespace {

class NoPackageHandler final : public IPackageHandler {
 public:
  tresult queryInterface(const UID& requested, void** obj) override {
    if (obj == nullptr) {
      return kNoInterface;
    }
    if (requested == kIUnknownUID || requested == IPackageHandler::iid) {
      *obj = static_cast<IPackageHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  bool isPackage(const IUrlBase& /*url*/) override { return false; }
  IPackage* openPackage(const IUrlBase& /*url*/, int /*options*/) override { return nullptr; }
  tresult mountPackage(IPackage* /*package*/, const char* /*id*/, int /*flags*/) override { return kResultFailed; }
  tresult unmountPackage(IPackage* /*package*/) override { return kResultFalse; }
};

NoPackageHandler& ownHandler() {
  static NoPackageHandler* const handler = new NoPackageHandler();
  return *handler;
}

IPackageHandler* replacement = nullptr;

}  // namespace
}  // namespace QEL

QEL_EXPORT QEL::IPackageHandler* QELGetPackageHandler() {
  return QEL::replacement != nullptr ? QEL::replacement : &QEL::ownHandler();
}

QEL_EXPORT void QELSetPackageHandler(QEL::IPackageHandler* handler) { QEL::replacement = handler; }
