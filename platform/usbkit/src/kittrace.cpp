#include "kittrace.h"

#include <mutex>
#include <string>

namespace usbkit {

namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}
UsbTraceSink gSink = nullptr;
void* gContext = nullptr;

}  // namespace

void setKitTraceSink(UsbTraceSink sink, void* context) {
  std::lock_guard lock(sinkMutex());
  gSink = sink;
  gContext = context;
}

bool kitTraceInstalled() {
  std::lock_guard lock(sinkMutex());
  return gSink != nullptr;
}

void writeKitTrace(int level, std::string_view function, std::string_view message) {
  const std::string functionText(function);
  const std::string messageText(message);
  // Under the lock, so that a sink being replaced is never called after its
  // owner took it away.
  std::lock_guard lock(sinkMutex());
  if (gSink != nullptr) {
    gSink(gContext, level, functionText.c_str(), messageText.c_str());
  }
}

}  // namespace usbkit
