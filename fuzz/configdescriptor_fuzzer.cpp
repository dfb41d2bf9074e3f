// Configuration descriptor blocks as devices send them: every descriptor the
// walker gives lies inside the block with its own length, a damaged one ends
// the walk, and the bulk channel's layout found in the block names a bulk
// OUT and a bulk IN endpoint.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/base/trace.h"
#include "sdk/bulk/bulkinterfacelayout.h"
#include "sdk/descriptors/configdescriptorwalker.h"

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
  // A copy the size of the input, so reading one byte past it is caught.
  const std::vector<uint8_t> block(data, data + size);

  korsdk::ConfigDescriptorWalker walker(block);
  size_t covered = 0;
  while (std::optional<korsdk::UsbDescriptor> descriptor = walker.Next()) {
    check(descriptor->bytes.data() == block.data() + covered);
    check(descriptor->bytes.size() >= 2 && descriptor->bytes.size() == descriptor->bytes[0]);
    check(descriptor->type == descriptor->bytes[1]);
    covered += descriptor->bytes.size();
    korsdk::ReadInterfaceDescriptor(*descriptor);
    korsdk::ReadEndpointDescriptor(*descriptor);
  }
  check(walker.Damaged() == (covered != block.size()));
  check(!walker.Next());

  korsdk::BulkInterfaceLayout layout;
  if (korsdk::FindBulkInterfaceLayout(block, layout) == TLSTATUS_SUCCESS) {
    check(layout.outEndpoint.isBulk() && !layout.outEndpoint.isIn());
    check(layout.inEndpoint.isBulk() && layout.inEndpoint.isIn());
  }
  return 0;
}
