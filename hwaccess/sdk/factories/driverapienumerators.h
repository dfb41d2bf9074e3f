// The enumerators of the families whose devices run under the USB-audio
// driver, each with its own factory, so each makes only its family's device
// class. One object per family serves the whole process (Instance(): made on
// the first call from any thread, the others waiting for it, and destroyed
// when the library unloads); tests make their own over a container of their
// choosing.
#pragma once

#include <cstdint>

#include "sdk/devices/corveldevice.h"
#include "sdk/devices/corvelselvarnltdevice.h"
#include "sdk/devices/selvarnusbdevice.h"
#include "sdk/devices/tamrickdevice.h"
#include "sdk/driverapi/tusbaudioapicontainer.h"
#include "sdk/factories/objfactory.h"
#include "sdk/familyenum/familyenumerator.h"

namespace korsdk {

// The factory is a base of its own, made before the enumerator that uses it
// and destroyed after it.
template <class DeviceClass>
class DriverApiFamilyEnumerator : private ObjFactoryT<DeviceClass>, public FamilyEnumerator {
 public:
  static constexpr int32_t kFamilyId = DeviceClass::kFamilyId;

  explicit DriverApiFamilyEnumerator(TUsbAudioApiContainer& container = TUsbAudioApiContainer::instance())
      : FamilyEnumerator(kFamilyId, static_cast<ObjFactoryInterface&>(*this), container) {}
};

class TamrickEnumerator final : public DriverApiFamilyEnumerator<TamrickDevice> {
 public:
  using DriverApiFamilyEnumerator::DriverApiFamilyEnumerator;
  static TamrickEnumerator& Instance();
};

class SelvarnUsbEnumerator final : public DriverApiFamilyEnumerator<SelvarnUsbDevice> {
 public:
  using DriverApiFamilyEnumerator::DriverApiFamilyEnumerator;
  static SelvarnUsbEnumerator& Instance();
};

class CorvelEnumerator final : public DriverApiFamilyEnumerator<CorvelDevice> {
 public:
  using DriverApiFamilyEnumerator::DriverApiFamilyEnumerator;
  // The same object the plug-in's device source of the family uses.
  static CorvelEnumerator& Instance();
};

class CorvelSelvarnLTEnumerator final : public DriverApiFamilyEnumerator<CorvelSelvarnLTDevice> {
 public:
  using DriverApiFamilyEnumerator::DriverApiFamilyEnumerator;
  static CorvelSelvarnLTEnumerator& Instance();
};

}  // namespace korsdk
