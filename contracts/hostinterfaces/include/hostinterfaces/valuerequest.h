// Typed request records that travel in both directions between the
// application and the plug-ins. A receiver that does not handle a kind leaves
// the record unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostinterfaces/fourcc.h"

namespace Gearbay::Host {

struct ValueRequest {
  uint32_t kind;
  uint32_t size;  // of the whole record, header included
};
static_assert(sizeof(ValueRequest) == 8);
static_assert(offsetof(ValueRequest, size) == 4);

// Asks for an interface by code. The asker sets *out to null first; an
// answerer that does not know the code leaves *out alone. An answered
// interface carries no reference unless its own contract says so.
struct InterfaceRequest {
  ValueRequest header{kInterfaceRequestKind, 24};
  uint32_t code = 0;
  uint32_t reserved = 0;
  void** out = nullptr;

  InterfaceRequest() = default;
  InterfaceRequest(uint32_t interfaceCode, void** target) : code(interfaceCode), out(target) {}
};
static_assert(sizeof(InterfaceRequest) == 24);
static_assert(offsetof(InterfaceRequest, code) == 8);
static_assert(offsetof(InterfaceRequest, reserved) == 12);
static_assert(offsetof(InterfaceRequest, out) == 16);

// The installed and the available firmware version as texts; a version the
// device cannot tell stays empty.
struct FirmwareInfoRequest {
  ValueRequest header{kFirmwareInfoRequestKind, 136};
  char installedVersion[64] = {};
  char availableVersion[64] = {};
};
static_assert(sizeof(FirmwareInfoRequest) == 136);
static_assert(offsetof(FirmwareInfoRequest, installedVersion) == 8);
static_assert(offsetof(FirmwareInfoRequest, availableVersion) == 72);

struct AudioSettingsRequest {
  static constexpr uint32_t kValid = 0x10;
  static constexpr uint32_t kAdatHighRate = 0x40;

  ValueRequest header{kAudioSettingsRequestKind, 56};
  uint32_t flags = 0;
  uint32_t bufferSize = 0;
  uint32_t sampleRate = 0;
  int32_t clockSourceIndex = 0;
  uint32_t reserved1[2] = {};
  int32_t direction1FormatIndex = 0;
  int32_t direction0FormatIndex = 0;
  uint32_t reserved2[4] = {};
};
static_assert(sizeof(AudioSettingsRequest) == 56);
static_assert(offsetof(AudioSettingsRequest, flags) == 8);
static_assert(offsetof(AudioSettingsRequest, clockSourceIndex) == 20);
static_assert(offsetof(AudioSettingsRequest, direction1FormatIndex) == 32);
static_assert(offsetof(AudioSettingsRequest, direction0FormatIndex) == 36);
static_assert(offsetof(AudioSettingsRequest, reserved2) == 40);

struct AudioParametersRequest {
  static constexpr int kMaxEntries = 10;
  using Name = char[32];

  ValueRequest header{kAudioParametersRequestKind, 1716};
  int32_t bufferSizes[kMaxEntries] = {};
  int32_t bufferSizeCount = 0;
  int32_t sampleRates[kMaxEntries] = {};
  int32_t sampleRateCount = 0;
  Name clockSources[kMaxEntries] = {};
  int32_t clockSourceCount = 0;
  Name list2[kMaxEntries] = {};
  int32_t list2Count = 0;
  Name list3[kMaxEntries] = {};
  int32_t list3Count = 0;
  Name direction1Formats[kMaxEntries] = {};
  int32_t direction1FormatCount = 0;
  Name direction0Formats[kMaxEntries] = {};
  int32_t direction0FormatCount = 0;
};
static_assert(sizeof(AudioParametersRequest) == 1716);
static_assert(offsetof(AudioParametersRequest, bufferSizeCount) == 48);
static_assert(offsetof(AudioParametersRequest, sampleRates) == 52);
static_assert(offsetof(AudioParametersRequest, clockSources) == 96);
static_assert(offsetof(AudioParametersRequest, clockSourceCount) == 416);
static_assert(offsetof(AudioParametersRequest, list2) == 420);
static_assert(offsetof(AudioParametersRequest, list3) == 744);
static_assert(offsetof(AudioParametersRequest, direction1Formats) == 1068);
static_assert(offsetof(AudioParametersRequest, direction0Formats) == 1392);
static_assert(offsetof(AudioParametersRequest, direction0FormatCount) == 1712);

struct ClockStatusRequest {
  ValueRequest header{kClockStatusRequestKind, 16};
  int32_t clockSourceIndex = 0;
  int32_t status = 0;
};
static_assert(sizeof(ClockStatusRequest) == 16);
static_assert(offsetof(ClockStatusRequest, status) == 12);

struct ProductIdRequest {
  ValueRequest header{kProductIdRequestKind, 136};
  char text[128] = {};
};
static_assert(sizeof(ProductIdRequest) == 136);
static_assert(offsetof(ProductIdRequest, text) == 8);

struct StreamStateRequest {
  ValueRequest header{kStreamStateRequestKind, 12};
  int32_t state = 0;
};
static_assert(sizeof(StreamStateRequest) == 12);
static_assert(offsetof(StreamStateRequest, state) == 8);

// Views a request as the record of its kind, or null when the kind or the
// size does not match, so a short record is never read past its end.
template <class Record>
Record* requestAs(ValueRequest* request, uint32_t kind) {
  if (request == nullptr || request->kind != kind || request->size < sizeof(Record)) {
    return nullptr;
  }
  return reinterpret_cast<Record*>(request);
}

}  // namespace Gearbay::Host
