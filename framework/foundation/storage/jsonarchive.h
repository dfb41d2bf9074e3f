// JsonArchive and UBJsonArchive: attribute trees as JSON and UBJSON documents.
#pragma once

#include "foundation/storage/archive.h"

namespace QEL {

class IParseHandler;

// The tree's root becomes the document's top-level object; the root name is
// neither written nor compared.
class JsonArchive : public Archive {
 public:
  static constexpr int32_t kIndented = 2;
  // Objects are written with their class name under "__typeid" and made
  // again from it on reading.
  static constexpr int32_t kTypedObjects = 4;
  // Repeated keys of an object stay separate entries (else the later value wins).
  static constexpr int32_t kAppendEntries = 8;
  static constexpr int32_t kUBJsonOption = 16;

  explicit JsonArchive(IByteStream* byteStream, int32_t archiveFlags = 0) : Archive(byteStream, archiveFlags) {}

  int getFormat() const override { return kJsonFormat; }
  bool isUntyped() const override { return (flags & kTypedObjects) == 0; }
  bool saveAttributes(const char* rootName, Attributes& tree) override;
  // Fills target without clearing it first. A document that does not parse
  // answers false and leaves in target what was read before the error.
  bool loadAttributes(const char* rootName, Attributes& target) override;
  IDocumentWriter* createWriter() override;

 protected:
  // The format's parser over the stream.
  virtual tresult parse(IParseHandler& handler);
};

class UBJsonArchive : public JsonArchive {
 public:
  explicit UBJsonArchive(IByteStream* byteStream, int32_t archiveFlags = 0) : JsonArchive(byteStream, archiveFlags) {}

  int getFormat() const override { return kUBJsonFormat; }
  IDocumentWriter* createWriter() override;

 protected:
  tresult parse(IParseHandler& handler) override;
};

}  // namespace QEL
