/*
 * Moves whole files between disk and memory, with zlib compression or inflation in between when
 * the transform code asks for it. Reading loads the file into one memory stream and inflates or
 * deflates it into a second; writing sends the result straight into the opened file. Both paths,
 * and the two direct stream calls, meet in transform(), where one lock guards the shared context.
 */
#include "core/io/corefilecodec.h"

#include <algorithm>
#include <memory>

#include "core/io/corefilestream.h"
#include "core/io/corewholefile.h"

namespace {

constexpr int64_t kMaxDeflateRatio = 1032;

}  // namespace

CoreFileCodec& CoreFileCodec::instance() {
  static CoreFileCodec codec;
  return codec;
}

bool CoreFileCodec::transform(CoreStream& target, const CoreMemoryStream& source, int transform) {
  // Held for the whole run and not recursive, so no caller may already hold it.
  std::lock_guard<std::mutex> guard(lock_);
  if (transform == kDeflate) {
    return context_.deflate(target, source.data(), source.size());
  }
  if (transform == kInflate) {
    return context_.inflate(target, source.data(), source.size());
  }
  return false;
}

bool CoreFileCodec::deflate(CoreStream& target, const CoreMemoryStream& source) {
  return transform(target, source, kDeflate);
}

bool CoreFileCodec::inflate(CoreStream& target, const CoreMemoryStream& source) {
  return transform(target, source, kInflate);
}

CoreMemoryStream* CoreFileCodec::read(const CorePath& path, int transformCode, int32_t expectedSize) {
  std::unique_ptr<CoreMemoryStream> file(readWholeFile(path));
  if (!file || transformCode == kNone) {
    return file.release();
  }
  if (transformCode != kDeflate && transformCode != kInflate) {
    return nullptr;
  }
  auto result = std::make_unique<CoreMemoryStream>();
  if (transformCode == kInflate && expectedSize > 0) {
    // A 100-byte file can inflate to at most 103,264 bytes here, so a larger hint is cut to that.
    const int64_t bound = static_cast<int64_t>(file->size()) * kMaxDeflateRatio + 64;
    result->reserve(static_cast<int32_t>(std::min<int64_t>({expectedSize, bound, CoreInflateStream::kDefaultLimit})));
  }
  if (!transform(*result, *file, transformCode)) {
    return nullptr;
  }
  return result.release();
}

bool CoreFileCodec::write(const CorePath& path, const CoreMemoryStream& source, int transformCode) {
  if (transformCode == kNone) {
    return writeWholeFile(path, source);
  }
  // Refused before create(), which would already have emptied the existing file.
  if (transformCode != kDeflate && transformCode != kInflate) {
    return false;
  }
  CoreFileStream file;
  if (!file.create(path)) {
    return false;
  }
  const bool written = transform(file, source, transformCode);
  // close() stands first so that it runs even after a failed transform.
  return file.close() && written;
}
