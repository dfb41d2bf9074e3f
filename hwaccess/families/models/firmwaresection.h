#pragma once

#include <cstdint>

// One image the plug-in carries for a model, and what kind of update sends it.
struct FirmwareSection {
  // Kinds of update that send a section.
  static constexpr int32_t kApplication = 0;
  static constexpr int32_t kFootswitch = 3;
  static constexpr int32_t kPresets = 4;
  // Flag bits.
  static constexpr uint32_t kComparedVersion = 0x1;  // decides whether an update is offered
  static constexpr uint32_t kAlwaysSent = 0x2;

  int32_t index = 0;
  uint32_t version = 0;
  const unsigned char* image = nullptr;
  int32_t size = 0;
  const char* name = "";
  uint32_t flags = 0;
};
