// A small element tree read through the text library's XML parser, for the
// library's own documents (command files, themes, menus).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QEL {

class IByteStream;
class IUrlBase;

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // the character data directly inside, UTF-8
  std::vector<std::unique_ptr<XmlElement>> children;

  // The attribute's value, or fallback when absent.
  const std::string& attribute(const char* key, const std::string& fallback = empty()) const;
  bool hasAttribute(const char* key) const;

  static const std::string& empty();
};

// Deeper documents are refused: none of ours comes close, and a hostile one
// must not exhaust the stack.
constexpr int kMaxXmlDepth = 64;

// The root element, or null when the stream holds no well-formed document.
std::unique_ptr<XmlElement> readXml(IByteStream& stream);
// The same for a file reached through the file system.
std::unique_ptr<XmlElement> readXml(const IUrlBase& location);

// The same for documents of a kind with a size bound (themes, key
// mappings): one longer than maxBytes is not parsed; the debug output is
// told its kind, name and the bound. Only maxBytes + 1 bytes are ever read.
std::unique_ptr<XmlElement> readXml(IByteStream& stream, const char* kind, const std::string& name, int maxBytes);
std::unique_ptr<XmlElement> readXml(const IUrlBase& location, const char* kind, int maxBytes);
// Tells the debug output that the document is over its bound.
void reportOversizedDocument(const char* kind, const std::string& name, int maxBytes);

// Text escaped for an attribute value or element content.
std::string escapeXml(const std::string& text);

}  // namespace QEL
