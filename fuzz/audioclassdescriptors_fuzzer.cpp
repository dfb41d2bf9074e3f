// Configuration descriptor blocks, sampling-frequency range replies and
// interrupt data messages of audio interfaces as devices send them: the reader never reads outside the
// block, and what it reports stays within what the bytes can say.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audioclassdescriptors.h"

namespace {

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy the size of the input, so reading one byte past it is caught.
  const std::vector<uint8_t> block(data, data + size);

  usbaudio::AudioFunction function;
  const TUsbAudioStatus status = usbaudio::parseAudioFunction(block.data(), block.size(), 0, &function);
  if (status == TUSBAUDIO_STATUS_SUCCESS) {
    // Every entity and format came from a descriptor of its own in the block.
    const size_t entities = function.clockSources.size() + function.clockSelectors.size() +
                            function.clockMultipliers.size() + function.terminals.size() + function.formats.size();
    check(entities * 6 <= size);
    check(function.formats.size() == function.formatsOf(true).size() + function.formatsOf(false).size());
    for (const usbaudio::ClockSelectorEntity& selector : function.clockSelectors) {
      check(selector.inputs.size() <= size);
    }
    function.rootClock();
  } else {
    check(status == TUSBAUDIO_STATUS_FAILED || status == TUSBAUDIO_STATUS_NOT_SUPPORTED);
  }

  std::vector<uint32_t> rates;
  if (usbaudio::parseSampleRateRanges(block.data(), block.size(), &rates) == TUSBAUDIO_STATUS_SUCCESS) {
    for (size_t i = 1; i < rates.size(); ++i) {
      check(rates[i - 1] < rates[i]);
    }
  }

  // Interrupt data messages: whole ones only, each standing for at most the
  // two notices a clock selector's choice gives.
  const std::vector<usbaudio::InterruptMessage> messages = usbaudio::parseInterruptMessages(block.data(), block.size());
  check(messages.size() == size / usbaudio::InterruptMessage::kSize);
  for (const usbaudio::InterruptMessage& message : messages) {
    check(usbaudio::noticeKindsOf(function, message).size() <= 2);
  }
  return 0;
}
