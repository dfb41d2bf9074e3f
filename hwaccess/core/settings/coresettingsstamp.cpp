/*
 * Reads when a file was last written and its save number, and ranks two such stamps. A stamp is
 * filled from stat() and generationOf(), then compared part by part. coreNumberSettingsSave()
 * writes the number as decimal text, which generationOf() reads back later.
 */
#include "core/settings/coresettingsstamp.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <charconv>
#include <tuple>

namespace {

constexpr const char* kGenerationAttribute = "user.orvanto.generation";

uint64_t generationOf(const CorePath& path) {
  if (!path.isUsable()) {
    return 0;
  }
  char text[24];
  const ssize_t length = getxattr(path.c_str(), kGenerationAttribute, text, sizeof text);
  if (length <= 0) {
    return 0;
  }
  uint64_t generation = 0;
  // The whole value must be digits: "12" gives 12, but "12x" gives 0, as if the file had no
  // number.
  const auto [end, error] = std::from_chars(text, text + length, generation);
  return error == std::errc() && end == text + length ? generation : 0;
}

}  // namespace

CoreSettingsStamp CoreSettingsStamp::of(const CorePath& path) {
  CoreSettingsStamp stamp;
  struct stat status {};
  if (!path.isUsable() || stat(path.c_str(), &status) != 0) {
    return stamp;
  }
  stamp.seconds = static_cast<int64_t>(status.st_mtim.tv_sec);
  stamp.nanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
  stamp.generation = generationOf(path);
  return stamp;
}

bool CoreSettingsStamp::isNewerThan(const CoreSettingsStamp& other) const {
  // Seconds outrank nanoseconds, which outrank the number; of two equal stamps neither is newer.
  return std::tie(seconds, nanoseconds, generation) > std::tie(other.seconds, other.nanoseconds, other.generation);
}

bool coreNumberSettingsSave(const CorePath& file, const CorePath& twinA, const CorePath& twinB) {
  if (!file.isUsable()) {
    return false;
  }
  // Twins numbered 4 and 5 make this save 6; two unnumbered twins make it 1.
  const uint64_t generation = std::max(generationOf(twinA), generationOf(twinB)) + 1;
  char text[24];
  const auto [end, error] = std::to_chars(text, text + sizeof text, generation);
  // The file is the save's own new temporary file; a link in its place is
  // not followed.
  return error == std::errc() &&
         lsetxattr(file.c_str(), kGenerationAttribute, text, static_cast<size_t>(end - text), 0) == 0;
}
