/*
 * Walks a configuration descriptor block once, in order, and collects the DFU interface with its
 * alternate settings and functional descriptor. Position decides ownership: a descriptor belongs
 * to the interface descriptor it follows, so the loop tracks whether it has reached the wanted
 * interface and whether it has left it. The checks after the loop turn what was found into a
 * status.
 */
#include "sdk/dfu/port/dfuinterfacelayout.h"

#include <algorithm>
#include <optional>

#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"
#include "sdk/descriptors/configdescriptorwalker.h"
#include "sdk/descriptors/usbdescriptorwire.h"

namespace tldfu {

namespace {
constexpr const char* kName = "tldfu::DfuDevicePortUsbDfu::OpenPortDevice";
}

TLSTATUS FindDfuInterfaceLayout(std::span<const uint8_t> configuration, uint8_t interfaceNumber,
                                DfuInterfaceLayout& layout) {
  using korsdk::kTraceError;
  DfuInterfaceLayout found;
  bool haveInterface = false;
  bool leftInterface = false;
  // Three states: empty means no functional descriptor yet, true one inside the interface, false
  // one found only after another interface began.
  std::optional<bool> functionalInside;
  korsdk::ConfigDescriptorWalker walker(configuration);
  while (std::optional<korsdk::UsbDescriptor> descriptor = walker.Next()) {
    if (descriptor->type == korsdk::usbwire::kTypeInterface) {
      const korsdk::UsbInterfaceDescriptor fields = korsdk::ReadInterfaceDescriptor(*descriptor);
      if (!haveInterface) {
        if (fields.number == interfaceNumber) {
          haveInterface = true;
          std::copy_n(descriptor->bytes.begin(), found.interfaceDescriptor.size(), found.interfaceDescriptor.begin());
          found.alternateSettings.push_back(fields.alternateSetting);
        }
      } else if (fields.number == interfaceNumber && !leftInterface) {
        found.alternateSettings.push_back(fields.alternateSetting);
      } else {
        // Leaving is final. With interfaces 2, 2, 3, 2 and number 2 wanted, the first two settings
        // are kept and the last is ignored.
        leftInterface = true;
      }
      continue;
    }
    // The first descriptor that is long enough decides; a shorter one is skipped and, if no other
    // follows, reported as missing.
    if (haveInterface && !functionalInside && descriptor->type == dfuwire::kFunctionalDescriptorType &&
        descriptor->bytes.size() >= dfuwire::kFunctionalDescriptorLength) {
      functionalInside = !leftInterface;
      std::copy_n(descriptor->bytes.begin(), found.functionalDescriptor.size(), found.functionalDescriptor.begin());
    }
  }
  if (!haveInterface) {
    korsdk::trace(korsdk::globalTrace(), kTraceError, kName, "missing DFU interface");
    return TLSTATUS_INVALID_DESCRIPTOR;
  }
  if (!functionalInside) {
    korsdk::trace(korsdk::globalTrace(), kTraceError, kName, "missing DFU functional descriptor");
    return TLSTATUS_INVALID_DESCRIPTOR;
  }
  if (!*functionalInside) {
    korsdk::trace(korsdk::globalTrace(), kTraceError, kName, "DFU functional descriptor not within DFU interface");
    return TLSTATUS_INVALID_DESCRIPTOR;
  }
  const uint16_t version = korsdk::readLe16(found.functionalDescriptor, dfuwire::kFunctionalBcdDfu);
  if (version != dfuwire::kBcdDfu11) {
    korsdk::trace(korsdk::globalTrace(), kTraceError, kName, "device reports unsupported DFU version {:#x}", version);
    return TLSTATUS_VERSION_MISMATCH;
  }
  layout = std::move(found);
  return TLSTATUS_SUCCESS;
}

}  // namespace tldfu
