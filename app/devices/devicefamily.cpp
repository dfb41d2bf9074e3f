#include "devicefamily.h"

namespace Gearbay {

QEL_DEFINE_CLASS(DeviceFamily, QEL::Object, "DeviceFamily");

DeviceFamily::~DeviceFamily() {
  if (family_ != nullptr) {
    family_->detach();
    family_->release();
  }
  if (classInstance_ != nullptr) {
    classInstance_->release();
  }
}

}  // namespace Gearbay
