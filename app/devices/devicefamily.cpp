#include "devicefamily.h"

#include "familyfailure.h"

namespace Gearbay {

QEL_DEFINE_CLASS(DeviceFamily, QEL::Object, "DeviceFamily");

DeviceFamily::~DeviceFamily() {
  if (family_ != nullptr) {
    try {
      family_->detach();
    } catch (...) {
      logFamilyFailure(name_, "detach");
    }
    try {
      family_->release();
    } catch (...) {
      logFamilyFailure(name_, "release");
    }
  }
  if (classInstance_ != nullptr) {
    classInstance_->release();
  }
}

}  // namespace Gearbay
