// Debug output and warnings, with hooks so that tests and the logger can
// capture what would otherwise go to standard error.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "qel/system.h"
#include "qel/text.h"

namespace {

struct OutputHooks {
  QEL::DebugOutputFunction output = nullptr;
  void* outputContext = nullptr;
  QEL::WarningFunction warning = nullptr;
  void* warningContext = nullptr;
};

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

OutputHooks& hooks() {
  static OutputHooks installed;
  return installed;
}

OutputHooks currentHooks() {
  std::lock_guard lock(hookMutex());
  return hooks();
}

// UTF-8 never needs more than three bytes per UTF-16 unit (a surrogate pair
// of two units becomes four bytes).
std::string toUtf8(const QEL::IStringObject* text) {
  const int length = text->length();
  if (length <= 0) {
    return {};
  }
  std::string buffer(static_cast<size_t>(length) * 3 + 1, '\0');
  const int written = text->writeBytes(QEL::kEncodingUtf8, buffer.data(), static_cast<int>(buffer.size()), 0);
  if (written <= 0) {
    return {};
  }
  buffer.resize(static_cast<size_t>(written) < buffer.size() ? static_cast<size_t>(written) : buffer.size() - 1);
  return buffer;
}

void writeStandardError(const char* text) {
  std::fwrite(text, 1, std::strlen(text), stderr);
  std::fflush(stderr);
}

bool debuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
  }
  return false;
}

}  // namespace

QEL_EXPORT void QELDebugPrintCString(const char* text) {
  if (text == nullptr) {
    return;
  }
  // The hook runs outside the lock so that it may print or reinstall hooks.
  const OutputHooks installed = currentHooks();
  if (installed.output != nullptr) {
    installed.output(installed.outputContext, text);
  } else {
    writeStandardError(text);
  }
}

QEL_EXPORT void QELDebugPrintString(const QEL::IStringObject* text) {
  if (text == nullptr) {
    return;
  }
  QELDebugPrintCString(toUtf8(text).c_str());
}

QEL_EXPORT void QELDebugReportWarning(QEL::ModuleRef module, const QEL::IStringObject* text) {
  if (text == nullptr) {
    return;
  }
  // Only for a listener: whoever reports a warning has printed it to the
  // debug output already, and standard error shows it once.
  const OutputHooks installed = currentHooks();
  if (installed.warning != nullptr) {
    installed.warning(installed.warningContext, module, toUtf8(text).c_str());
  }
}

QEL_EXPORT void QELDebugBreakPoint() {
  // Without a debugger SIGTRAP would end the process, so a stray break point
  // left in the code must not fire in the field.
  if (debuggerAttached()) {
    raise(SIGTRAP);
  }
}

QEL_EXPORT void QELDebugExitProcess(int code) {
  std::fflush(nullptr);
  _exit(code);
}

QEL_EXPORT void QELSetDebugOutputFunction(QEL::DebugOutputFunction function, void* context) {
  std::lock_guard lock(hookMutex());
  hooks().output = function;
  hooks().outputContext = function != nullptr ? context : nullptr;
}

QEL_EXPORT void QELSetWarningFunction(QEL::WarningFunction function, void* context) {
  std::lock_guard lock(hookMutex());
  hooks().warning = function;
  hooks().warningContext = function != nullptr ? context : nullptr;
}
