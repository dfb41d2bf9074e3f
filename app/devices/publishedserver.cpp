/*
 * Derives the name, category and flags a device is published with from its own values.
 */
#include "publishedserver.h"

#include "hostinterfaces/fourcc.h"

namespace Gearbay::PublishedServer {

namespace {

uint32_t withBusyMoved(uint32_t stateFlags) {
  if ((stateFlags & kDeviceBusyState) != 0) {
    stateFlags = (stateFlags & ~kDeviceBusyState) | kBusyFlag;
  }
  return stateFlags;
}

}  // namespace

std::string name(const char* deviceName, int32_t firmwareVersion, uint32_t deviceFlags) {
  std::string text = deviceName != nullptr ? deviceName : "";
  if (firmwareVersion > 0 && (deviceFlags & 0x1) != 0) {
    return text + "/" + std::to_string(firmwareVersion);
  }
  // "I/O" without a version becomes "I/O/", so a split at the last "/" gives back "I/O" and an
  // empty version.
  if (text.find('/') != std::string::npos) {
    return text + "/";
  }
  return text;
}

const char* category(uint32_t deviceType) {
  return deviceType == Host::kMidiDeviceType ? "MID" : "AUD";
}

int32_t flags(uint32_t stateFlags, int32_t descriptionFlags) {
  // State 0x4105 with description 2: the busy bit moves (0x8105), the low four bits go (0x8100),
  // the result is 0x8102.
  return int32_t((withBusyMoved(stateFlags) & ~0xFu) | (uint32_t(descriptionFlags) & 0xFu));
}

uint32_t changedFlags(uint32_t stateFlags, int32_t descriptionFlags) {
  // The same input gives 0x8107 here, as the state's low bits stay.
  return withBusyMoved(stateFlags) | uint32_t(descriptionFlags);
}

}  // namespace Gearbay::PublishedServer
