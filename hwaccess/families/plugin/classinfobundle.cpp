// The plug-in's one export: the two family classes it offers the host.
#include <memory>
#include <new>

#include "families/managers/corvelmessagefamilymanager.h"
#include "families/managers/hostusbdevicesource.h"
#include "families/managers/sdkdevicesource.h"
#include "families/managers/usbdfufamilymanager.h"
#include "families/plugin/familyfactories.h"
#include "families/sdkdevices/corveldevicelist.h"
#include "hostinterfaces/classinfobundle.h"

using namespace Gearbay::Host;

namespace {

// Each family owns its source; the source of a USB DFU family shares the
// process's one list of the interfaces with every other, and with the
// adapters and firmware jobs, which may outlive it.
template <class Family, class Source>
void* makeFamily(uint32_t code, Source* (*makeSource)()) {
  if (code != kDeviceFamilyManagerCode) return nullptr;
  Source* source = makeSource();
  if (source == nullptr) return nullptr;
  Family* family = coreTryNew<Family>(source);
  if (family == nullptr) {
    delete source;
    return nullptr;
  }
  return static_cast<DeviceFamilyManagerInterface*>(family);
}

SdkDeviceSource* makeSdkSource() {
  std::shared_ptr<SdkDeviceList> list;
  try {
    list = CorvelDeviceList::shared();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return coreTryNew<SdkDeviceSource>(std::move(list));
}

HostUsbDeviceSource* makeHidSource() { return new (std::nothrow) HostUsbDeviceSource; }

const ClassInfo kUsbDfuClass{0, kHardwareFamilyCategory, "Corvel USB Hardware Access (USB DFU)",
                             "{39BB4880-A5E9-4BEF-B19C-3CDAD9600DC2}", "", &createUsbDfuFamily};
const ClassInfo kCorvelMessageClass{0, kHardwareFamilyCategory, "Corvel USB Hardware Access (CorvelMessage)",
                                    "{7DFED632-61DB-4C18-B748-DD9BC6465230}", "", &createCorvelMessageFamily};
const ClassInfo* const kClasses[] = {&kUsbDfuClass, &kCorvelMessageClass};
const ClassInfoBundle kBundle{2, kClasses, "vendor=Corvel"};

}  // namespace

void* createUsbDfuFamily(uint32_t code) { return makeFamily<UsbDfuFamilyManager>(code, makeSdkSource); }
void* createCorvelMessageFamily(uint32_t code) { return makeFamily<CorvelMessageFamilyManager>(code, makeHidSource); }

const ClassInfoBundle* classInfoBundle(int32_t version) {
  return version == kClassInfoBundleVersion ? &kBundle : nullptr;
}
