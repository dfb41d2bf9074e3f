// Report descriptors as a HID device might declare them: the output report
// lengths read from them stay within what a device can have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devwatch/hid/hidreportdescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const DevWatch::OutputReportSizes sizes = DevWatch::OutputReportSizes::parse(data, size);
  for (int id = 0; id < 256; ++id)
    if (sizes.lengthOf(uint8_t(id)) > 65536) std::abort();
  return 0;
}
