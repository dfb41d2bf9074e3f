// Basic types shared across every library boundary: results, 16-byte
// identifiers, four-character codes and the root interface.
#pragma once

#include <cstdint>
#include <cstring>

#define QEL_EXPORT extern "C" __attribute__((visibility("default")))
#define QEL_API __attribute__((visibility("default")))

namespace QEL {

using tresult = int32_t;
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kResultFailed = static_cast<tresult>(0x80004005u);

// Handle of a loaded module (the base address of its image).
using ModuleRef = void*;

// Four-character code, written in value order: fourCC("ASCI") == 0x41534349.
constexpr uint32_t fourCC(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
         (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// 16-byte identifier in the GUID layout.
struct UID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];

  friend bool operator==(const UID& a, const UID& b) {
    uint64_t wa[2], wb[2];
    std::memcpy(wa, &a, 16);
    std::memcpy(wb, &b, 16);
    return wa[0] == wb[0] && wa[1] == wb[1];
  }
};
static_assert(sizeof(UID) == 16);

// Builds a UID from its text groups: makeUID(0x00000000, 0x0000, 0x0000, 0xC000, 0x000000000046).
constexpr UID makeUID(uint32_t d1, uint16_t d2, uint16_t d3, uint16_t d4hi, uint64_t d4lo) {
  return UID{d1, d2, d3,
             {uint8_t(d4hi >> 8), uint8_t(d4hi), uint8_t(d4lo >> 40), uint8_t(d4lo >> 32),
              uint8_t(d4lo >> 24), uint8_t(d4lo >> 16), uint8_t(d4lo >> 8), uint8_t(d4lo)}};
}

// The first three operations of every interface.
class IUnknown {
 public:
  virtual tresult queryInterface(const UID& iid, void** obj) = 0;  // 0
  virtual uint32_t retain() = 0;                                    // 1: the new count
  virtual uint32_t release() = 0;                                   // 2: the remaining count

 protected:
  ~IUnknown() = default;
};

constexpr UID kIUnknownUID = makeUID(0x00000000, 0x0000, 0x0000, 0xC000, 0x000000000046);

// Every interface class names its identifier as a static member `iid`.
template <class I>
tresult queryInterfaceOf(IUnknown* unknown, I** out) {
  *out = nullptr;
  if (unknown == nullptr) {
    return kNoInterface;
  }
  return unknown->queryInterface(I::iid, reinterpret_cast<void**>(out));
}

}  // namespace QEL
