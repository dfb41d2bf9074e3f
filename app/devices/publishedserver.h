// How a device appears at the network library: its published name, category
// and flags.
#pragma once

#include <cstdint>
#include <string>

namespace Gearbay::PublishedServer {

// Published in place of the device's busy state bit, which listeners would
// read as the mark of a demo server.
constexpr uint32_t kBusyFlag = 0x8000;
constexpr uint32_t kDeviceBusyState = 0x4000;

// The name, with "/" and the firmware version appended when the version is
// positive and the device allows it (device flags bit 0). Listeners split a
// published name at its last "/"; a name that holds a "/" of its own and gets
// no version ends in a lone "/", so that it is never cut at its own "/".
std::string name(const char* deviceName, int32_t firmwareVersion, uint32_t deviceFlags);

// "MID" for devices of type 'Midd', else "AUD".
const char* category(uint32_t deviceType);

// The state flags without the low four bits, with the description's low four bits.
int32_t flags(uint32_t stateFlags, int32_t descriptionFlags);
// Every bit of both, as sent when the flags change.
uint32_t changedFlags(uint32_t stateFlags, int32_t descriptionFlags);

}  // namespace Gearbay::PublishedServer
