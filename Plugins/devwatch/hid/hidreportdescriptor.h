// The output reports a HID device declares in its report descriptor: what a
// write to it must be padded to, as the operating system does for it on
// platforms whose HID layer writes whole reports only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace DevWatch {

class OutputReportSizes {
 public:
  // Nothing known (every length 0) when the descriptor is damaged: a device
  // is never written a length it did not declare.
  static OutputReportSizes parse(const uint8_t* descriptor, size_t length);

  // The length of the output report with this id as written through hidapi,
  // its report id byte (0 for a device without ids) included; 0 when the
  // device declares no such report.
  size_t lengthOf(uint8_t reportId) const;

 private:
  std::array<uint32_t, 256> bits_{};
  bool numbered_ = false;
};

}  // namespace DevWatch
