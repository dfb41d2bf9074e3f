#pragma once

#include <cstdint>

class CoreAttributes;
class CoreAttributeValue;
class CoreDocumentHandler;
class CoreStream;

// Document formats of the plug-in.
enum CoreDocumentFormat : int32_t {
  kCoreJson = 0,
  kCoreUbjson = 1,
  kCoreRelaxedJson = 2,
};

// Reads a whole document into a tree.
class CoreDocumentReader {
public:
  CoreDocumentReader(CoreStream& stream, int32_t format) : stream_(stream), format_(format) {}
  // Empties the target and reads the document into it. True when the
  // top-level object or array was read completely. A damaged or truncated
  // document, or one of more than kCoreMaxDocumentValues values, leaves the
  // target empty: nothing half-read is acted on.
  bool read(CoreAttributes& target);

private:
  CoreStream& stream_;
  int32_t format_;
};

// Writes a tree as one top-level object.
class CoreDocumentWriter {
public:
  enum Option : uint32_t { kCompact = 1 };  // JSON without line breaks or indentation

  CoreDocumentWriter(CoreStream& stream, int32_t format, uint32_t options = 0)
      : stream_(stream), format_(format), options_(options) {}
  // True when every byte reached the stream.
  bool write(const CoreAttributes& source);

private:
  CoreStream& stream_;
  int32_t format_;
  uint32_t options_;
};

// Feeds the members of a list to a handler, each with its name as key.
void coreWalkAttributes(const CoreAttributes& list, CoreDocumentHandler& handler);
