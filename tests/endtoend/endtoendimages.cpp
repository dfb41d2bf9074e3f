// Built only into the end-to-end variant of ampbridge in place of the image
// table the build embeds: the same generated images, read from their folder
// when the plug-in first asks for one, and a further export that puts other
// bytes of the same size in an image's place (a damaged copy, one built for
// another target), so that a test sends them down the whole road. The
// plug-in keeps the address and size of each image it registered, so a
// replacement writes over the bytes it already points at.
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "families/models/embeddedimages.h"

namespace {

constexpr size_t kImageCount = static_cast<size_t>(EmbeddedImageId::PellorIOFirmware) + 1;

// ENDTOEND_IMAGE_FILES names the files in the order of EmbeddedImageId,
// separated by '|'.
std::vector<std::string> imageFileNames() {
  std::vector<std::string> names;
  const std::string all = ENDTOEND_IMAGE_FILES;
  size_t from = 0;
  for (;;) {
    const size_t bar = all.find('|', from);
    names.push_back(all.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return names;
}

struct LoadedImage {
  std::vector<unsigned char> bytes;  // never resized once loaded
  EmbeddedImage view{nullptr, 0};
};

std::mutex imagesMutex;
std::array<std::optional<LoadedImage>, kImageCount> images;

LoadedImage* loaded(EmbeddedImageId id) {
  const auto index = static_cast<size_t>(id);
  if (index >= kImageCount) return nullptr;
  std::optional<LoadedImage>& slot = images[index];
  if (!slot) {
    const std::vector<std::string> names = imageFileNames();
    if (index >= names.size()) return nullptr;
    std::ifstream file(std::string(ENDTOEND_IMAGE_DIR) + "/" + names[index], std::ios::binary);
    if (!file) return nullptr;
    LoadedImage image;
    image.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (image.bytes.empty()) return nullptr;
    slot = std::move(image);
    slot->view = EmbeddedImage{slot->bytes.data(), static_cast<int32_t>(slot->bytes.size())};
  }
  return &*slot;
}

}  // namespace

const EmbeddedImage* embeddedImage(EmbeddedImageId id) {
  std::lock_guard lock(imagesMutex);
  LoadedImage* image = loaded(id);
  return image != nullptr ? &image->view : nullptr;
}

// Puts `size` bytes in the place of the image read from the file of that
// name (as the build's list names it); false when the plug-in has no such
// image or its size differs. Called while no update runs.
extern "C" __attribute__((visibility("default"))) bool gearbayEndToEndReplaceImage(const char* fileName,
                                                                                    const unsigned char* data,
                                                                                    int32_t size) {
  if (fileName == nullptr || data == nullptr || size < 0) return false;
  const std::vector<std::string> names = imageFileNames();
  size_t index = 0;
  while (index < names.size() && names[index] != fileName) ++index;
  std::lock_guard lock(imagesMutex);
  LoadedImage* image = loaded(static_cast<EmbeddedImageId>(index));
  if (image == nullptr || static_cast<size_t>(size) != image->bytes.size()) return false;
  std::memcpy(image->bytes.data(), data, image->bytes.size());
  return true;
}
