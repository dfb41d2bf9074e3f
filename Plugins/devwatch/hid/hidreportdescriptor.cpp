#include "devwatch/hid/hidreportdescriptor.h"

#include <vector>

namespace DevWatch {

namespace {

// What a descriptor can hold at most, as the kernel and hidapi bound it.
constexpr size_t kMaxDescriptor = 4096;
constexpr size_t kMaxPushDepth = 32;
// No output report of a USB HID device is longer than this.
constexpr uint64_t kMaxReportBits = uint64_t(65535) * 8;

enum ItemType : uint8_t { kMain = 0, kGlobal = 1 };
enum MainTag : uint8_t { kOutput = 0x9 };
enum GlobalTag : uint8_t { kReportSize = 0x7, kReportId = 0x8, kReportCount = 0x9, kPush = 0xA, kPop = 0xB };

struct GlobalState {
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint32_t reportId = 0;
};

}  // namespace

OutputReportSizes OutputReportSizes::parse(const uint8_t* descriptor, size_t length) {
  OutputReportSizes sizes;
  if (descriptor == nullptr || length > kMaxDescriptor) return {};
  GlobalState state;
  std::vector<GlobalState> pushed;
  size_t at = 0;
  while (at < length) {
    const uint8_t prefix = descriptor[at];
    if (prefix == 0xFE) {  // a long item: skipped whole
      if (length - at < 3 || length - at - 3 < descriptor[at + 1]) return {};
      at += 3 + size_t(descriptor[at + 1]);
      continue;
    }
    const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (length - at - 1 < size) return {};
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t(descriptor[at + 1 + i]) << (8 * i);
    at += 1 + size;
    const uint8_t type = (prefix >> 2) & 3;
    const uint8_t tag = prefix >> 4;
    if (type == kGlobal) {
      switch (tag) {
        case kReportSize: state.reportSize = value; break;
        case kReportCount: state.reportCount = value; break;
        case kReportId:
          if (value == 0 || value > 255) return {};
          state.reportId = value;
          sizes.numbered_ = true;
          break;
        case kPush:
          if (pushed.size() >= kMaxPushDepth) return {};
          pushed.push_back(state);
          break;
        case kPop:
          if (pushed.empty()) return {};
          state = pushed.back();
          pushed.pop_back();
          break;
        default: break;
      }
    } else if (type == kMain && tag == kOutput) {
      const uint64_t bits = uint64_t(sizes.bits_[state.reportId]) + uint64_t(state.reportSize) * state.reportCount;
      if (bits > kMaxReportBits) return {};
      sizes.bits_[state.reportId] = uint32_t(bits);
    }
  }
  // Report ids are all or nothing: a device that numbers some of its reports
  // numbers every one, so output declared before the first id is damage.
  if (sizes.numbered_ && sizes.bits_[0] != 0) return {};
  return sizes;
}

size_t OutputReportSizes::lengthOf(uint8_t reportId) const {
  if (!numbered_ && reportId != 0) return 0;
  const uint32_t bits = bits_[reportId];
  return bits == 0 ? 0 : (bits + 7) / 8 + 1;
}

}  // namespace DevWatch
