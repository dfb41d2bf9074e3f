// XmlArchive: attribute trees and storable objects as XML documents.
#pragma once

#include "foundation/storage/archive.h"
#include "foundation/text/string.h"

namespace QEL {

class Attributes;
class AttributeQueue;
class DictionaryHolder;
class IXmlWriter;

// Every node is one element: its plain values are the element's attributes,
// its object values child elements named by their class ("List" for a named
// queue, "Data" for a queued plain value, a CDATA section for a stream under
// "CDATA"). A text value that would read back as another value is written
// with U+FFF9 in front, in an attribute and in a "Data" element alike.
// Elements that carry "x:id" declare the prefix themselves unless the root
// declares it for the whole document (flag bit 1).
//
// Flags: bit 0 CDATA text is UTF-8 (else UTF-16); bit 1 namespace
// declaration on the root element; bit 2 a document that fails to parse
// keeps in the target what was read before the error (the load still
// answers false); bit 3 white space between elements reaches the reader.
class XmlArchive : public Archive {
 public:
  static constexpr int32_t kCDataUtf8 = 1;
  static constexpr int32_t kNamespaceDeclaration = 2;
  static constexpr int32_t kKeepPartialDocument = 4;
  static constexpr int32_t kKeepWhiteSpace = 8;

  // Documents deeper than this are refused, on writing and on reading.
  static constexpr int kMaxDepth = 1000;

  // The namespace the root element declares under flag bit 1.
  static const char* const kNamespaceUri;

  explicit XmlArchive(IByteStream* documentStream, int32_t archiveFlags = 0);

  int getFormat() const override { return 0; }
  bool isUntyped() const override { return false; }
  bool saveAttributes(const char* rootName, Attributes& tree) override;
  // A document that does not parse, or whose root element has another
  // name, answers false and leaves the target as it was (flag bit 2:
  // keeps what was read before the error).
  bool loadAttributes(const char* rootName, Attributes& target) override;

  // Why the last save failed when an entry was at fault: a name that is no
  // XML name, or a text holding a character XML cannot carry, naming the
  // entry. Empty otherwise.
  const String& getError() const { return error; }

  class ContentHandler;

 private:
  bool writeElement(const String& elementName, const String& id, Attributes& node, int depth);
  bool writeQueue(const String& name, AttributeQueue& queue, int depth);
  bool writeObject(const String& name, IUnknown* object, int depth);
  bool writeCData(IUnknown* object);
  // Adds the declaration of the "x" prefix unless the root made one.
  bool declarePrefix(DictionaryHolder& attributes);
  bool refuseEntry(const String& name, const char* problem);

  IXmlWriter* writer = nullptr;  // while saveAttributes runs
  bool rootDeclaresPrefix = false;
  String error;
};

}  // namespace QEL
