#pragma once

#include <cstdint>

// The images built into the library. Which of them a build carries is chosen
// by the build (the product's image folder, or generated test images); a
// missing image answers null and its section is left out.
enum class EmbeddedImageId {
  HalbrinLtxApplication,
  HalbrinLtxPresets,
  HalbrinLtxFootswitch,
  HalbrinMicroPlusApplication,
  HalbrinMicroPlusPresets,
  BrisavelIIApplication,
  PellorIOFirmware,
};

struct EmbeddedImage {
  const unsigned char* data;
  int32_t size;
};

// Defined by the generated image table the build links in.
const EmbeddedImage* embeddedImage(EmbeddedImageId id);
