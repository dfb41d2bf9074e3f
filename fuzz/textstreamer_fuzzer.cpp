// Text files as the text streamer reads them (settings exports, scripts,
// text resources): the first byte picks the encoding asked for, the rest is
// the file. A byte-order mark may name another encoding, and odd lengths,
// lone surrogates and line ends split across reads must still end in a
// clean run of lines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/storage/memorystreamobject.h"
#include "qel/textstream.h"
#include "quietdebugoutput.h"

namespace {

// 0 stands for UTF-8; the last is refused, so a failed creation is fuzzed too.
constexpr uint32_t kEncodings[] = {0,
                                   QEL::kEncodingUtf8,
                                   QEL::kEncodingUtf16LE,
                                   QEL::kEncodingUtf16BE,
                                   QEL::kEncodingAscii,
                                   QEL::kEncodingShiftJis};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > INT32_MAX) {
    return 0;
  }
  // A copy the size of the file, so reading one byte past it is caught.
  std::vector<uint8_t> file(data + 1, data + size);
  QEL::MemoryStreamObject stream(file.empty() ? nullptr : file.data(), static_cast<int>(file.size()));

  QEL::TextStreamerOptions options;
  options.encoding = kEncodings[data[0] % (sizeof(kEncodings) / sizeof(kEncodings[0]))];
  options.mode = QEL::TextStreamerOptions::kRead;
  QEL::ITextStreamer* streamer = QELCreateTextStreamer(&stream, options);
  if (streamer == nullptr) {
    return 0;
  }

  // Every line but the last ends in at least one byte, so there are never
  // more lines than bytes plus one; more would mean a reader that does not
  // move on.
  size_t lines = 0;
  while (QEL::IStringObject* line = streamer->readLine()) {
    line->length();
    line->characters();
    line->release();
    if (++lines > file.size() + 1) {
      __builtin_trap();
    }
  }
  if (!streamer->isEndOfStream() || streamer->readLine() != nullptr) {
    __builtin_trap();
  }
  streamer->release();
  return 0;
}
