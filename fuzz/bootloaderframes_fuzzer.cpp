// Reports as an amplifier's bootloader might send them: each input is a run
// of reports, each a length byte and that many bytes. They go through the
// frame assembler on its own and through the transport, which parses every
// message they complete.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <google/protobuf/stubs/logging.h>

#include "families/bootloader/bootloaderwire.h"
#include "families/bootloader/transport/bootloadertransport.h"
#include "families/bootloader/transport/framecodec.h"

namespace {
class CountingListener final : public bootloader::BootloaderMessageListener {
public:
  void onBootloaderMessage(const BootloaderMessage& message) override {
    if (message.ByteSizeLong() > bootloader::wire::kMaxAssembledMessage) std::abort();
  }
};
}  // namespace

// A damaged text field is reported by the library on every parse; the run
// needs none of it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  google::protobuf::SetLogHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bootloader::FrameAssembler assembler;
  CountingListener listener;
  bootloader::BootloaderTransport transport;
  transport.setListener(&listener);
  size_t offset = 0;
  while (offset < size) {
    const size_t length = data[offset++];
    const size_t available = size - offset < length ? size - offset : length;
    const uint8_t* report = data + offset;
    offset += available;
    if (assembler.add(report, available) == bootloader::FrameAssembler::Outcome::Complete &&
        assembler.message().size() > bootloader::wire::kMaxAssembledMessage)
      std::abort();
    transport.onFrame(report, available);
  }
  transport.setListener(nullptr);
  return 0;
}
