// Archive: turns an attribute tree into a document on a byte stream and back,
// and through a Storage does the same for any object that loads and saves.
#pragma once

#include <cstdint>

#include "qel/bytestream.h"

namespace QEL {

class Attributes;
class IDocumentWriter;
class Object;

// Made on the stack by its users for one save or load. The stream is
// borrowed: it must outlive the archive.
//
// One flag word serves every format; each format reads its own bits:
//   bit 0 (1)   XML: CDATA text is UTF-8
//   bit 1 (2)   JSON: indented output; XML: namespace declaration on the root
//   bit 2 (4)   JSON, UBJSON: typed objects ("__typeid"); XML: keep a partial document
//   bit 3 (8)   JSON, UBJSON: repeated keys stay separate entries; XML: parser option
//   bit 4 (16)  UBJSON: writer option 2
class Archive {
 public:
  enum Format : int { kXmlFormat = 0, kJsonFormat = 2, kUBJsonFormat = 3 };

  // The key under which a typed object's class name travels.
  static constexpr const char* kTypeIdKey = "__typeid";

  Archive(IByteStream* stream, int32_t flags);
  virtual ~Archive() = default;  // 0

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  virtual int getFormat() const = 0;  // 1
  // 2: objects are stored without their class name.
  virtual bool isUntyped() const = 0;
  // 3: the root name is the document's root element where the format has one.
  virtual bool saveAttributes(const char* rootName, Attributes& tree) = 0;
  // 4: fills target from the document; entries the document does not name stay.
  virtual bool loadAttributes(const char* rootName, Attributes& target) = 0;
  // 5: a new writer of the format on the stream (one reference), or null
  // for formats that write otherwise.
  virtual IDocumentWriter* createWriter() { return nullptr; }

  // What the object saves, written as one document.
  bool saveObject(const char* rootName, const Object& object);
  // Reads one document and hands it to the object's load; false when the
  // document could not be read (the object is not touched then) or the
  // object refused it.
  bool loadObject(const char* rootName, Object& object);

  int32_t getFlags() const { return flags; }
  IByteStream* getStream() const { return stream; }

 protected:
  IByteStream* stream;
  int32_t flags;
};

}  // namespace QEL
