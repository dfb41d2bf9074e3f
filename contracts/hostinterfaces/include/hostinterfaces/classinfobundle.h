// The classes a hardware-access plug-in offers, read through its one export
// CoreGetClassInfoBundle(100). The records are the plug-in's constant data.
#pragma once

#include <cstdint>

#include "qel/coreplugins.h"

namespace Gearbay::Host {

// The records are the plug-in manager's ("Core" plug-ins); the host and the
// plug-ins use them under these names.
using ClassInfo = QEL::CoreClassInfo;
using ClassInfoBundle = QEL::CoreClassInfoBundle;
using ClassFactoryFunction = QEL::CoreClassFactoryFunction;
constexpr int32_t kClassInfoBundleVersion = QEL::kCoreClassInfoBundleVersion;
constexpr const char* kHardwareFamilyCategory = "HardwareDeviceFamilyManager";

// What the 'Ctor' request may hand back: told the class record right after
// the family was made.
class ClassInfoReceiver {
 public:
  virtual void reserved0() = 0;
  virtual void reserved1() = 0;
  virtual void reserved2() = 0;
  virtual void setClassInfo(const ClassInfo* info) = 0;  // 3

 protected:
  ~ClassInfoReceiver() = default;
};

}  // namespace Gearbay::Host
