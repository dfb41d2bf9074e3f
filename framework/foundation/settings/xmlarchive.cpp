#include "foundation/settings/xmlarchive.h"

#include <vector>

#include "foundation/values/attribute.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/settings/skinconditions.h"
#include "foundation/object/storage.h"
#include "foundation/text/textoutput.h"
#include "qel/xml.h"

namespace QEL {

const char* const XmlArchive::kNamespaceUri = "http://gearbay.app/xml/qel";

namespace {

constexpr char16_t kTextMarker = u'\uFFF9';

struct Names {
  String xmlns = String::constant("xmlns:x");
  String namespaceUri = String::constant(XmlArchive::kNamespaceUri);
  String list = String::constant("List");
  String id = String::constant("x:id");
  String cdata = String::constant("CDATA");
  String data = String::constant("Data");
  String value = String::constant("value");
  String attributesClass = String::constant(Attributes::metaClass.getPersistentName());
  String empty;
};

const Names& names() {
  static const Names instance;
  return instance;
}

// Entry names are UTF-8 in the tree, as in the JSON and UBJSON archives.
MutableCString entryName(const String& text) {
  return MutableCString::fromString(text, kEncodingUtf8);
}

String withMarker(const String& text) {
  String marked;
  marked.assign(&kTextMarker, 1);
  return marked.append(text);
}

// A text that would read back as another value keeps its type through the
// marker; so does one that starts with the marker itself, which reading
// would otherwise strip.
bool needsMarker(const String& text) {
  if (!text.isEmpty() && text.characters()[0] == kTextMarker) {
    return true;
  }
  Variant parsed;
  parsed.parse(text);
  if (parsed.valueType() == VariantRecord::kString) {
    return false;
  }
  String parsedText;
  parsed.toText(parsedText);
  return !(parsedText == text);
}

// An XML attribute's text as the value it stands for.
Variant readValue(const IStringObject* text) {
  Variant value;
  const String source(const_cast<IStringObject*>(text));
  if (!source.isEmpty() && source.characters()[0] == kTextMarker) {
    String unmarked;
    source.substring(unmarked, 1, source.length() - 1);
    value.setString(unmarked);
  } else {
    value.parse(source);
  }
  return value;
}

}  // namespace

class DictionaryHolder {
 public:
  DictionaryHolder() : dictionary(QELCreateStringDictionary()) {}
  ~DictionaryHolder() {
    if (dictionary != nullptr) {
      dictionary->release();
    }
  }
  DictionaryHolder(const DictionaryHolder&) = delete;
  DictionaryHolder& operator=(const DictionaryHolder&) = delete;

  bool isValid() const { return dictionary != nullptr; }
  bool set(const String& key, const String& value) { return dictionary->set(key.object(), value.object()) == kResultOk; }
  const IStringDictionary* get() const { return dictionary; }

 private:
  IStringDictionary* dictionary;
};

//------------------------------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------------------------------

// Lives on the stack of loadAttributes; the parser only borrows it.
class XmlArchive::ContentHandler : public IXmlContentHandler {
 public:
  ContentHandler(XmlArchive& owner, const char* rootName, Attributes& target) : archive(owner), root(rootName) {
    target.retain();
    frames.push_back(Frame{kBeforeRoot, &target, String(), String()});
  }
  ~ContentHandler() {
    for (Frame& frame : frames) {
      releaseFrame(frame);
    }
  }
  ContentHandler(const ContentHandler&) = delete;
  ContentHandler& operator=(const ContentHandler&) = delete;

  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IXmlContentHandler::iid || interfaceId == kIUnknownUID) {
      *obj = static_cast<IXmlContentHandler*>(this);
      retain();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // Counted for the protocol's sake; the stack frame owns the object.
  uint32_t retain() override { return ++count; }
  uint32_t release() override { return --count; }

  int startElement(const IStringObject* name, const IXmlAttributeList& attributes) override;
  int endElement(const IStringObject* name) override;
  int characters(const char16_t* text, int length, bool isCData) override;
  int processingInstruction(const IStringObject* target, const IStringObject* data) override {
    ConditionEvaluator::evaluate(skip, target, data);
    return 0;
  }
  int startDocument() override { return 0; }
  int endDocument() override { return 0; }

 private:
  enum Kind { kBeforeRoot = 0, kRoot = 1, kObjectElement = 2, kList = 3 };

  struct Frame {
    int kind;
    Attributes* attributes;  // one reference, or null until needed
    String name;
    String id;
  };

  static void releaseFrame(Frame& frame) {
    if (frame.attributes != nullptr) {
      frame.attributes->release();
      frame.attributes = nullptr;
    }
  }

  // Null only when memory runs out.
  static Attributes* attributesOf(Frame& frame) {
    if (frame.attributes == nullptr) {
      frame.attributes = new Attributes;
    }
    return frame.attributes;
  }

  // isRoot: the root's namespace declaration is one of its values; an inner
  // element declares the prefix only because it uses it.
  static void readAttributes(Attributes& into, const IXmlAttributeList& attributes, bool isRoot);
  // The object an object element stands for (one reference), or null.
  Object* makeObject(Frame& frame);
  void placeObject(Frame& parent, const Frame& element, Object* object);
  void appendCData(Attributes& node, const char16_t* text, int length);

  XmlArchive& archive;
  String root;
  std::vector<Frame> frames;
  bool skip = false;
  uint32_t count = 1;
};

void XmlArchive::ContentHandler::readAttributes(Attributes& into, const IXmlAttributeList& attributes,
                                                bool isRoot) {
  const int total = attributes.count();
  for (int index = 0; index < total; ++index) {
    const IStringObject* name = attributes.nameAt(index);
    if (name == nullptr || name->equals(names().id.object()) || (!isRoot && name->equals(names().xmlns.object()))) {
      continue;
    }
    into.setAttribute(entryName(String(const_cast<IStringObject*>(name))), readValue(attributes.valueAt(index)),
                      AttributeFlags::kClone);
  }
}

int XmlArchive::ContentHandler::startElement(const IStringObject* name, const IXmlAttributeList& attributes) {
  if (skip) {
    return 0;
  }
  // Deeper trees could not even be released without exhausting the stack.
  if (static_cast<int>(frames.size()) > kMaxDepth) {
    return 1;
  }
  Frame& top = frames.back();
  const String elementName(const_cast<IStringObject*>(name));
  const String id(const_cast<IStringObject*>(attributes.valueOf(names().id.object())));

  if (top.kind == kBeforeRoot) {
    if (!(elementName == root)) {
      return 1;
    }
    Attributes* target = top.attributes;
    target->retain();
    frames.push_back(Frame{kRoot, target, elementName, id});
    readAttributes(*target, attributes, true);
    return 0;
  }
  if (elementName == names().list) {
    Attributes* node = attributesOf(top);
    if (node == nullptr) {
      return 1;
    }
    node->retain();
    frames.push_back(Frame{kList, node, elementName, id});
    return 0;
  }
  auto* node = new Attributes;
  if (node == nullptr) {
    return 1;
  }
  frames.push_back(Frame{kObjectElement, node, elementName, id});
  readAttributes(*node, attributes, false);
  return 0;
}

int XmlArchive::ContentHandler::endElement(const IStringObject* /*name*/) {
  // The bottom frame stays: a condition block that swallowed a start tag
  // must not unbalance the stack below the target.
  if (skip || frames.size() < 2) {
    return 0;
  }
  Frame element = frames.back();
  frames.pop_back();
  Frame& parent = frames.back();

  if (element.kind == kObjectElement) {
    if (element.name == names().data) {
      Variant value;
      if (element.attributes != nullptr) {
        element.attributes->getAttribute(value, "value");
      }
      if (Attributes* parentNode = attributesOf(parent)) {
        parentNode->queueAttribute(parent.kind == kList ? entryName(parent.id) : MutableCString(), value, 0);
      }
    } else if (Object* object = makeObject(element)) {
      placeObject(parent, element, object);
    }
  }
  releaseFrame(element);
  return 0;
}

Object* XmlArchive::ContentHandler::makeObject(Frame& frame) {
  if (frame.name == names().attributesClass) {
    // The element's node itself; the frame hands its reference over.
    Attributes* node = frame.attributes;
    frame.attributes = nullptr;
    return node;
  }
  const MutableCString className = entryName(frame.name);
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass(className.str());
  if (record == nullptr || frame.attributes == nullptr) {
    return nullptr;
  }
  Object* object = record->createObject();
  if (object == nullptr) {
    return nullptr;
  }
  if (!object->load(Storage(*frame.attributes, &archive))) {
    object->release();
    return nullptr;
  }
  return object;
}

void XmlArchive::ContentHandler::placeObject(Frame& parent, const Frame& element, Object* object) {
  Attributes* parentNode = attributesOf(parent);
  if (parentNode == nullptr) {
    object->release();
    return;
  }
  if (parent.kind == kList) {
    parentNode->queueObject(entryName(parent.id), object, AttributeFlags::kAdopt);
  } else if (!element.id.isEmpty()) {
    parentNode->setObjectAttribute(entryName(element.id), object);
  } else {
    Variant value;
    value.setObject(object->asUnknown(), false);
    parentNode->queueAttribute(MutableCString(), value, AttributeFlags::kAdopt);
  }
}

int XmlArchive::ContentHandler::characters(const char16_t* text, int length, bool isCData) {
  if (skip || !isCData || text == nullptr || length <= 0) {
    return 0;
  }
  Attributes* node = attributesOf(frames.back());
  if (node == nullptr) {
    return 1;
  }
  appendCData(*node, text, length);
  return 0;
}

void XmlArchive::ContentHandler::appendCData(Attributes& node, const char16_t* text, int length) {
  IByteStream* stream = nullptr;
  Variant held;
  if (node.getAttribute(held, "CDATA") && held.valueType() == VariantRecord::kObject) {
    queryInterfaceOf(held.object, &stream);
  }
  if (stream == nullptr) {
    MemoryStreamObject* created = MemoryStreamObject::create();
    if (created == nullptr) {
      return;
    }
    queryInterfaceOf(created->asUnknown(), &stream);
    Variant value;
    value.setObject(created->asUnknown(), false);
    node.setAttribute("CDATA", value, AttributeFlags::kAdopt);
    if (stream == nullptr) {
      return;
    }
  }
  stream->seek(0, IByteStream::kSeekEnd);
  if ((archive.getFlags() & kCDataUtf8) != 0) {
    String piece;
    piece.assign(text, length);
    const MutableCString utf8 = MutableCString::fromString(piece, kEncodingUtf8);
    stream->write(utf8.str(), utf8.length());
  } else {
    stream->write(text, length * static_cast<int>(sizeof(char16_t)));
  }
  stream->release();
}

bool XmlArchive::loadAttributes(const char* rootName, Attributes& target) {
  const bool keepPartial = (flags & kKeepPartialDocument) != 0;
  // A failed load puts the target back as it was; an empty target needs no copy.
  Attributes* before = nullptr;
  if (!keepPartial && !target.isEmpty()) {
    before = new Attributes(target);
    if (before == nullptr) {
      return false;
    }
  }

  bool parsed = false;
  {
    ContentHandler handler(*this, rootName, target);
    IXmlParser* parser = QELCreateXmlParser(0);
    if (parser != nullptr) {
      parser->setContentHandler(&handler);
      parser->setOption((flags & kKeepWhiteSpace) != 0 ? 1 : 0);
      parsed = parser->parse(stream) == kResultOk;
      parser->setContentHandler(nullptr);
      parser->release();
    }
  }

  if (!parsed && !keepPartial) {
    if (before != nullptr) {
      target.copyFrom(*before);
    } else {
      target.removeAll();
    }
  }
  if (before != nullptr) {
    before->release();
  }
  return parsed;
}

//------------------------------------------------------------------------------------------------
// Writing
//------------------------------------------------------------------------------------------------

XmlArchive::XmlArchive(IByteStream* documentStream, int32_t archiveFlags) : Archive(documentStream, archiveFlags) {}

bool XmlArchive::refuseEntry(const String& name, const char* problem) {
  const MutableCString utf8 = MutableCString::fromString(name, kEncodingUtf8);
  MutableCString message("The entry \"");
  message.append(utf8.str());
  message.append("\" ");
  message.append(problem);
  message.append("; the document is not written.");
  error = String(message.str(), kEncodingUtf8);
  debugWarning("%s", message.str());
  return false;
}

bool XmlArchive::declarePrefix(DictionaryHolder& attributes) {
  return rootDeclaresPrefix || attributes.set(names().xmlns, names().namespaceUri);
}

bool XmlArchive::saveAttributes(const char* rootName, Attributes& tree) {
  error.clear();
  const String root(rootName, kEncodingUtf8);
  if (!QELIsXmlText(root.object(), kXmlName)) {
    return refuseEntry(root, "is no XML name");
  }
  writer = QELCreateXmlWriter();
  if (writer == nullptr) {
    return false;
  }
  rootDeclaresPrefix = (flags & kNamespaceDeclaration) != 0;
  bool result = writer->beginDocument(stream, kEncodingUtf8) == kResultOk &&
                writeElement(root, names().empty, tree, 0) && writer->endDocument() == kResultOk;
  writer->release();
  writer = nullptr;
  return result;
}

bool XmlArchive::writeElement(const String& elementName, const String& id, Attributes& node, int depth) {
  if (depth > kMaxDepth) {
    return false;
  }
  DictionaryHolder attributes;
  if (!attributes.isValid()) {
    return false;
  }
  if ((flags & kNamespaceDeclaration) != 0 && writer->countOpenElements() == 0) {
    attributes.set(names().xmlns, names().namespaceUri);
  }
  if (!id.isEmpty()) {
    if (!QELIsXmlText(id.object(), kXmlText)) {
      return refuseEntry(id, "has a name holding a character XML cannot carry");
    }
    if (!declarePrefix(attributes) || !attributes.set(names().id, id)) {
      return false;
    }
  }

  const int total = node.countAttributes();
  int objectCount = 0;
  for (int index = 0; index < total; ++index) {
    Variant value;
    node.getAttributeValue(value, index);
    if (value.valueType() == VariantRecord::kObject) {
      ++objectCount;
      continue;
    }
    const String entry(node.nameAt(index), kEncodingUtf8);
    if (!QELIsXmlText(entry.object(), kXmlName)) {
      return refuseEntry(entry, "has a name that is no XML name");
    }
    String text;
    value.toText(text);
    if (value.valueType() == VariantRecord::kString && needsMarker(text)) {
      text = withMarker(text);
    }
    if (!QELIsXmlText(text.object(), kXmlText)) {
      return refuseEntry(entry, "holds a character XML cannot carry");
    }
    if (!attributes.set(entry, text)) {
      return false;
    }
  }

  if (objectCount == 0) {
    return writer->emptyElement(elementName.object(), attributes.get(), names().empty.object()) == kResultOk;
  }
  if (writer->startElement(elementName.object(), attributes.get()) != kResultOk) {
    return false;
  }
  for (int index = 0; index < total; ++index) {
    Variant value;
    node.getAttributeValue(value, index);
    if (value.valueType() != VariantRecord::kObject) {
      continue;
    }
    const String entry(node.nameAt(index), kEncodingUtf8);
    bool written = false;
    if (AttributeQueue* queue = castObject<AttributeQueue>(value.object)) {
      written = writeQueue(entry, *queue, depth + 1);
    } else if (entry == names().cdata) {
      written = writeCData(value.object);
    } else {
      written = writeObject(entry, value.object, depth + 1);
    }
    if (!written) {
      return false;
    }
  }
  return writer->endElement(elementName.object()) == kResultOk;
}

bool XmlArchive::writeQueue(const String& name, AttributeQueue& queue, int depth) {
  if (queue.isEmpty()) {
    return true;
  }
  if (depth > kMaxDepth) {
    return false;
  }
  if (!name.isEmpty()) {
    if (!QELIsXmlText(name.object(), kXmlText)) {
      return refuseEntry(name, "has a name holding a character XML cannot carry");
    }
    DictionaryHolder listAttributes;
    if (!listAttributes.isValid() || !declarePrefix(listAttributes) || !listAttributes.set(names().id, name) ||
        writer->startElement(names().list.object(), listAttributes.get()) != kResultOk) {
      return false;
    }
  }
  const int total = queue.count();
  for (int index = 0; index < total; ++index) {
    auto* entry = castObject<Attribute>(queue.at(index) != nullptr ? queue.at(index)->asUnknown() : nullptr);
    if (entry == nullptr) {
      return false;
    }
    const Variant& value = entry->getValue();
    if (value.valueType() == VariantRecord::kObject) {
      if (!writeObject(names().empty, value.object, depth + 1)) {
        return false;
      }
      continue;
    }
    DictionaryHolder dataAttributes;
    String text;
    value.toText(text);
    // The same rule as for attributes: "007" queued as text comes back as
    // text, not as the number 7.
    if (value.valueType() == VariantRecord::kString && needsMarker(text)) {
      text = withMarker(text);
    }
    if (!QELIsXmlText(text.object(), kXmlText)) {
      return refuseEntry(name, "holds a queued text with a character XML cannot carry");
    }
    if (!dataAttributes.isValid() || !dataAttributes.set(names().value, text) ||
        writer->emptyElement(names().data.object(), dataAttributes.get(), names().empty.object()) != kResultOk) {
      return false;
    }
  }
  return name.isEmpty() || writer->endElement(names().list.object()) == kResultOk;
}

bool XmlArchive::writeObject(const String& name, IUnknown* object, int depth) {
  Object* instance = castObject<Object>(object);
  if (instance == nullptr) {
    return false;
  }
  const String elementName(instance->getTypeInfo().getPersistentName(), kEncodingAscii);
  if (instance->isClass(Attributes::metaClass)) {
    return writeElement(elementName, name, *static_cast<Attributes*>(instance), depth);
  }
  Attributes saved;
  // An object that refuses to save would otherwise leave an empty element
  // behind and the document would claim to hold it.
  if (!instance->save(Storage(saved, this))) {
    return false;
  }
  return writeElement(elementName, name, saved, depth);
}

bool XmlArchive::writeCData(IUnknown* object) {
  IByteStream* data = nullptr;
  if (queryInterfaceOf(object, &data) != kResultOk || data == nullptr) {
    return false;
  }
  const bool written = writer->cdata(data, (flags & kCDataUtf8) != 0 ? kEncodingUtf8 : 0) == kResultOk;
  data->release();
  return written;
}

}  // namespace QEL
