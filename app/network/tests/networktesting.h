// Helpers of the network tests: posts delivered as the main loop would, and
// the warnings the code under test reported.
#pragma once

#include <string>
#include <vector>

#include "foundation/text/mutablecstring.h"
#include "qel/system.h"

namespace Gearbay::NetworkTesting {

inline std::string utf8(const QEL::String& text) {
  return QEL::MutableCString::fromString(text, QEL::kEncodingUtf8).str();
}

// Delivers every post that is due now, including those posted meanwhile.
inline int deliverPosts() {
  int delivered = 0;
  while (int count = QELGetSignalHandler()->dispatch()) {
    delivered += count;
  }
  return delivered;
}

// Collects the warnings reported while it lives.
class WarningCapture {
 public:
  WarningCapture() { QELSetWarningFunction(&collect, this); }
  ~WarningCapture() { QELSetWarningFunction(nullptr, nullptr); }
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;

  std::vector<std::string> lines;

 private:
  static void collect(void* context, QEL::ModuleRef, const char* text) {
    static_cast<WarningCapture*>(context)->lines.emplace_back(text);
  }
};

}  // namespace Gearbay::NetworkTesting
