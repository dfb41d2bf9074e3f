// Reading and writing a whole file through a memory stream.
#pragma once

#include "core/io/corememorystream.h"
#include "core/io/corepath.h"

// The file's bytes in a new memory stream positioned at 0 (the caller
// deletes it); null when the file cannot be opened or read, or is larger
// than a memory stream can hold. An empty file gives an empty stream.
CoreMemoryStream* readWholeFile(const CorePath& path);

// Creates or empties the file and writes the stream's filled bytes; true when
// every byte reached the disk (the close is checked too).
bool writeWholeFile(const CorePath& path, const CoreMemoryStream& stream);
