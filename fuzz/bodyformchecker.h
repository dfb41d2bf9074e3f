// BodyFormChecker: one document read through both message-body forms of
// its format, as it is and compressed. A network peer may send either, so
// both must give the same answer: the same tree, or a failure in both.
// Run under the fuzzers' lowered memory limit, a document that unfolds
// into more than the tree bound allows fails the run.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/storage/jsonarchive.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/storage/messageattributes.h"

namespace BodyFormChecker {

// The tree as compact untyped JSON: equal texts mean equal trees.
inline std::string canonical(QEL::MessageAttributes& tree) {
  QEL::MemoryStreamObject stream;
  QEL::JsonArchive archive(&stream, 0);
  if (!archive.saveAttributes("", tree)) {
    return std::string("<unwritable>");
  }
  return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getLength()));
}

inline QEL::MessageBody bodyOf(uint32_t code, std::vector<uint8_t>& payload) {
  QEL::MessageBody body;
  body.formatCode = code;
  body.data = payload.empty() ? nullptr : payload.data();
  body.dataSize = static_cast<int32_t>(payload.size());
  return body;
}

inline int check(const uint8_t* data, size_t size, uint32_t rawCode, uint32_t compressedCode) {
  if (size > 1024 * 1024) {
    return 0;
  }
  // Copies the size of the payload, so reading one byte past it is caught.
  std::vector<uint8_t> raw(data, data + size);
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, data, static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK) {
    return 0;
  }
  packed.resize(packedSize);

  QEL::MessageAttributes plain;
  QEL::MessageAttributes inflated;
  const bool plainLoaded = plain.loadFromData(bodyOf(rawCode, raw));
  const bool inflatedLoaded = inflated.loadFromData(bodyOf(compressedCode, packed));
  // An empty payload is no body at all in the compressed form, while its
  // zlib stream is a body of nothing: both fail.
  if (plainLoaded != inflatedLoaded || canonical(plain) != canonical(inflated)) {
    __builtin_trap();
  }
  return 0;
}

}  // namespace BodyFormChecker
