// Reads a whole firmware image file into memory in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "sdk/base/tlstatus.h"

namespace tldfu {

struct ImageFileBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t length = 0;
};

// Open, seek, tell and read errors give TLSTATUS_FILE_ERROR_BASE plus the
// error number (a path that is not valid UTF-16 counts as EILSEQ, a folder
// as EISDIR, anything else that is not a regular file as EINVAL); an empty
// file gives TLSTATUS_INVALID_FILE; a file that ends before the size it had
// when it was opened gives TLSTATUS_READ_FILE_FAILED. Nothing is returned in
// out unless the whole file was read.
TLSTATUS ReadImageFile(std::u16string_view path, ImageFileBytes& out);

}  // namespace tldfu
