#include "xmldocument.h"

#include "guitext.h"
#include "qel/filesystem.h"
#include "qel/refcountedobject.h"
#include "qel/xml.h"

namespace QEL {

namespace {

class TreeBuilder final : public RefCountedObject<IXmlContentHandler> {
 public:
  int startElement(const IStringObject* name, const IXmlAttributeList& attributes) override {
    if (static_cast<int>(open_.size()) >= kMaxXmlDepth || (open_.empty() && root_ != nullptr)) {
      return 1;
    }
    auto element = std::make_unique<XmlElement>();
    element->name = toUtf8(name);
    for (int index = 0; index < attributes.count(); ++index) {
      element->attributes.emplace_back(toUtf8(attributes.nameAt(index)), toUtf8(attributes.valueAt(index)));
    }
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
  static const std::string text;
  return text;
}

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
  std::unique_ptr<XmlElement> root = builder->take();
  builder->release();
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

std::string escapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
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
