// Collects the trace lines written while it lives, instead of standard error.
#pragma once

#include <string>
#include <vector>

#include "sdk/base/trace.h"

namespace korsdk::testing {

struct TracedLine {
  std::string module;
  int level;
  std::string text;
};

class TraceCapture {
 public:
  TraceCapture() {
    // The sink holds this object's address, which is why copying is deleted. The line arrives as a
    // view and is copied, because its buffer ends with the write.
    previous_ = setTraceSink([this](const TraceModule& module, int level, std::string_view line) {
      lines_.push_back({module.name(), level, std::string(line)});
    });
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  // Puts the replaced sink back, so nested captures must end in reverse order of their creation.
  ~TraceCapture() { setTraceSink(std::move(previous_)); }

  const std::vector<TracedLine>& lines() const { return lines_; }

  // Searches the message text only, not the module name; an empty piece matches as soon as one
  // line exists.
  bool contains(const std::string& piece) const {
    for (const TracedLine& line : lines_) {
      if (line.text.find(piece) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

 private:
  TraceSink previous_;
  std::vector<TracedLine> lines_;
};

}  // namespace korsdk::testing
