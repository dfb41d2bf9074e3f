#pragma once

#include <cstdint>

// Objects and interfaces of the plug-in are named by four-character codes
// written in the order of their value: 'Devi' is 0x44657669.
constexpr uint32_t coreFourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

static_assert(coreFourCC("Devi") == 0x44657669);
static_assert(coreFourCC("DeFM") == 0x4465464D);
