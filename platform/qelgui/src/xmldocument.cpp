/*
 * Builds a tree of XmlElement from XML and escapes text for writing it. Each readXml overload ends
 * in the one that takes just a stream, which runs the parser with a TreeBuilder as its handler and
 * then takes the root out of it. The overloads with a bound first copy the document into memory
 * and refuse it when it is too long. A failure on the way gives null, so callers see a whole tree
 * or none.
 */
#include "xmldocument.h"

#include <algorithm>
#include <string>

#include "guitext.h"
#include "memorybytestream.h"
#include "qel/filesystem.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"
#include "qel/xml.h"

namespace QEL {

namespace {

// root_ owns the tree, and open_ is the path of bare pointers from the root to the innermost open
// element. If a holds b, open_ grows to a, b and shrinks again as each ends.
class TreeBuilder final : public RefCountedObject<IXmlContentHandler> {
 public:
  int startElement(const IStringObject* name, const IXmlAttributeList& attributes) override {
    // With 64 elements open, the next one is refused, and so is a second element at the top level.
    // Destroying a tree recurses once per level, so the depth bound limits that too.
    if (static_cast<int>(open_.size()) >= kMaxXmlDepth || (open_.empty() && root_ != nullptr)) {
      return 1;
    }
    auto element = std::make_unique<XmlElement>();
    element->name = toUtf8(name);
    for (int index = 0; index < attributes.count(); ++index) {
      element->attributes.emplace_back(toUtf8(attributes.nameAt(index)), toUtf8(attributes.valueAt(index)));
    }
    // Fetched before the move empties element. It stays valid when a children vector grows, since
    // the elements themselves live on the heap.
    XmlElement* raw = element.get();
    if (open_.empty()) {
      root_ = std::move(element);
    } else {
      open_.back()->children.push_back(std::move(element));
    }
    open_.push_back(raw);
    return 0;
  }
  int endElement(const IStringObject*) override {
    if (!open_.empty()) {
      open_.pop_back();
    }
    return 0;
  }
  int characters(const char16_t* text, int count, bool) override {
    if (!open_.empty()) {
      // Appended, because text can come in several pieces: x, a child element and then y leave
      // "xy" in the parent.
      open_.back()->text += toUtf8(text, count);
    }
    return 0;
  }
  int processingInstruction(const IStringObject*, const IStringObject*) override { return 0; }
  int startDocument() override { return 0; }
  int endDocument() override { return 0; }

  std::unique_ptr<XmlElement> take() { return std::move(root_); }

 private:
  std::unique_ptr<XmlElement> root_;
  std::vector<XmlElement*> open_;
};

}  // namespace

const std::string& XmlElement::empty() {
  // A static, so that the reference returned here, also the default fallback of attribute(), never
  // dangles.
  static const std::string text;
  return text;
}

// An attribute that is present but empty gives its empty value, not the fallback. The result
// refers to the element's own string or to fallback, so a temporary passed as fallback must not be
// used after the full expression.
const std::string& XmlElement::attribute(const char* key, const std::string& fallback) const {
  for (const auto& entry : attributes) {
    if (entry.first == key) {
      return entry.second;
    }
  }
  return fallback;
}

bool XmlElement::hasAttribute(const char* key) const {
  for (const auto& entry : attributes) {
    if (entry.first == key) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<XmlElement> readXml(IByteStream& stream) {
  IXmlParser* parser = QELCreateXmlParser(0);
  if (parser == nullptr) {
    return nullptr;
  }
  auto* builder = new TreeBuilder();
  parser->setContentHandler(builder);
  const tresult result = parser->parse(&stream);
  parser->setContentHandler(nullptr);
  parser->release();
  // The tree has to be taken before the release below, as the builder owns it until then.
  std::unique_ptr<XmlElement> root = builder->take();
  builder->release();
  // A parse that failed midway may have left part of a tree, which is dropped here.
  if (result != kResultOk) {
    return nullptr;
  }
  return root;
}

std::unique_ptr<XmlElement> readXml(const IUrlBase& location) {
  IByteStream* stream = QELGetFileSystem()->openStream(location, FileOpenMode::kReadFile, 0);
  if (stream == nullptr) {
    return nullptr;
  }
  std::unique_ptr<XmlElement> root = readXml(*stream);
  stream->release();
  return root;
}

void reportOversizedDocument(const char* kind, const std::string& name, int maxBytes) {
  const std::string line = std::string(kind) + " " + (name.empty() ? std::string("(unnamed)") : name) +
                           " not read: it is larger than the bound of " + std::to_string(maxBytes) + " bytes (" +
                           std::to_string(maxBytes / (1024 * 1024)) + " MiB).\n";
  QELDebugPrintCString(line.c_str());
}

std::unique_ptr<XmlElement> readXml(IByteStream& stream, const char* kind, const std::string& name, int maxBytes) {
  // Read up to one byte past the bound: what fits is parsed from memory, and
  // a huge file costs no more than the bound to refuse.
  std::string bytes;
  char chunk[16384];
  while (true) {
    // With maxBytes 10, room starts at 11. A document of 10 bytes leaves room 1 and the next read
    // finds the end; one of 11 bytes leaves room 0 and is refused.
    const int room = maxBytes + 1 - static_cast<int>(bytes.size());
    if (room <= 0) {
      reportOversizedDocument(kind, name, maxBytes);
      return nullptr;
    }
    const int got = stream.read(chunk, std::min(room, static_cast<int>(sizeof chunk)));
    if (got <= 0) {
      break;
    }
    bytes.append(chunk, static_cast<size_t>(got));
  }
  auto* bounded = new MemoryByteStream(std::move(bytes));
  std::unique_ptr<XmlElement> root = readXml(*bounded);
  bounded->release();
  return root;
}

std::unique_ptr<XmlElement> readXml(const IUrlBase& location, const char* kind, int maxBytes) {
  IByteStream* stream = QELGetFileSystem()->openStream(location, FileOpenMode::kReadFile, 0);
  if (stream == nullptr) {
    return nullptr;
  }
  char path[4096] = "";
  if (!location.toPosixPath(path, sizeof path)) {
    // The path serves only as the name in the report, so a location without one is still read and
    // is reported as unnamed.
    path[0] = '\0';
  }
  std::unique_ptr<XmlElement> root = readXml(*stream, kind, path, maxBytes);
  stream->release();
  return root;
}

std::string escapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersands that are put in are not escaped again. Bytes of
  // multi-byte UTF-8 characters match none of the cases and pass unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace QEL
