// Configuration descriptor blocks of DFU devices: the first byte names the
// interface the device's identity points at, the rest is the block. A layout
// found is a DFU 1.1 functional descriptor inside that interface, and the
// interface descriptor is one of the block's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/base/littleendian.h"
#include "sdk/base/trace.h"
#include "sdk/dfu/port/dfuinterfacelayout.h"

namespace {

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  korsdk::globalTrace().setLevel(korsdk::kTraceCall);
  korsdk::setTraceSink([](const korsdk::TraceModule&, int, std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const uint8_t interfaceNumber = data[0];
  // A copy the size of the input, so reading one byte past it is caught.
  const std::vector<uint8_t> block(data + 1, data + size);
  tldfu::DfuInterfaceLayout layout;
  if (tldfu::FindDfuInterfaceLayout(block, interfaceNumber, layout) == TLSTATUS_SUCCESS) {
    check(layout.interfaceDescriptor[1] == 4 && layout.interfaceDescriptor[2] == interfaceNumber);
    check(layout.functionalDescriptor[1] == tldfu::dfuwire::kFunctionalDescriptorType);
    check(korsdk::readLe16(layout.functionalDescriptor, tldfu::dfuwire::kFunctionalBcdDfu) ==
          tldfu::dfuwire::kBcdDfu11);
    check(!layout.alternateSettings.empty());
  }
  return 0;
}
