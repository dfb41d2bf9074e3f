#include "foundation/settings/xmlarchive.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/values/attribute.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/storage/attributes.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/settings/skinconditions.h"
#include "foundation/object/storage.h"
#include "foundation/text/textoutput.h"
#include "qel/text.h"
#include "qel/textvalues.h"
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

// The attribute names the reader skips and the element names it knows, as
// the parser reports them.
constexpr char kIdText[] = "x:id";
constexpr char kPrefixDeclarationText[] = "xmlns:x";
constexpr char kListText[] = "List";
constexpr char kDataText[] = "Data";
constexpr char kValueText[] = "value";
// kTextMarker in UTF-8.
constexpr std::string_view kTextMarkerUtf8 = "\xEF\xBF\xB9";

// Whether the zero-terminated text is the literal; stops at the first
// difference, so short names cost a byte or two.
template <size_t N>
bool isText(const char* text, const char (&literal)[N]) {
  for (size_t at = 0; at < N; ++at) {
    if (text[at] != literal[at]) {
      return false;
    }
  }
  return true;
}

// Variant::parse read straight from UTF-8, by the text library's own
// reading of numbers.
bool readNumber(std::string_view text, Variant& value) {
  VariantRecord number;
  if (!QELParseNumberText(&number, text.data(), text.size())) {
    return false;
  }
  if ((number.type & VariantRecord::kTypeMask) == VariantRecord::kInt) {
    value.setInt(number.intValue);
  } else {
    value.setFloat(number.floatValue);
  }
  return true;
}

// An XML attribute's text (UTF-8, as the parser reports it) as the value it
// stands for: a number when the whole text is one, a text otherwise, and
// always a text when it starts with the marker, which is dropped. False
// when memory ran out for the text.
bool readValue(const char* text, Variant& value) {
  std::string_view bytes(text);
  const bool marked = bytes.starts_with(kTextMarkerUtf8);
  if (marked) {
    bytes.remove_prefix(kTextMarkerUtf8.size());
  }
  if (marked || !readNumber(bytes, value)) {
    // Made straight into the value: through a String it would take and
    // give back references, on the shared empty string among them.
    IStringObject* made = QELCreateString(kEncodingUtf8, bytes.data(), static_cast<int>(bytes.size()));
    if (made == nullptr) {
      value.clear();
      return false;
    }
    value.takeString(made);
  }
  return true;
}

// The x:id of a start tag, or null.
const char* idOf(const IXmlAttributeList& attributes) {
  const int total = attributes.count();
  for (int index = 0; index < total; ++index) {
    const char* name = attributes.nameTextAt(index);
    if (name != nullptr && isText(name, kIdText)) {
      return attributes.valueTextAt(index);
    }
  }
  return nullptr;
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

// Lives on the stack of loadAttributes; the parser only borrows it. Reads
// names, ids and values as the parser's UTF-8 bytes: entry names are UTF-8
// in the tree, as in the JSON and UBJSON archives.
class XmlArchive::ContentHandler : public IXmlContentHandler, public IXmlUtf8ContentHandler {
 public:
  ContentHandler(XmlArchive& owner, const char* rootName, Attributes& target)
      : archive(owner), root(entryName(String(rootName)).str()) {
    target.retain();
    frames.push_back(Frame{kBeforeRoot, &target, {}, {}, {}, nullptr});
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
    if (interfaceId == IXmlUtf8ContentHandler::iid) {
      *obj = static_cast<IXmlUtf8ContentHandler*>(this);
      retain();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // Counted for the protocol's sake; the stack frame owns the object.
  uint32_t retain() override { return ++count; }
  uint32_t release() override { return --count; }

  // A parser that does not ask for the UTF-8 interface still gets the same tree.
  int startElement(const IStringObject* name, const IXmlAttributeList& attributes) override {
    return startElementText(entryName(String(const_cast<IStringObject*>(name))).str(), attributes);
  }
  int endElement(const IStringObject* /*name*/) override { return endElementText(""); }
  int startElementText(const char* name, const IXmlAttributeList& attributes) override;
  int endElementText(const char* name) override;
  int characters(const char16_t* text, int length, bool isCData) override;
  int processingInstruction(const IStringObject* target, const IStringObject* data) override {
    ConditionEvaluator::evaluate(skip, target, data);
    return 0;
  }
  int startDocument() override { return 0; }
  int endDocument() override { return 0; }

 private:
  // kData: a "Data" element, whose node is made only when something inside
  // it needs one; until then its value waits in the frame.
  enum Kind { kBeforeRoot = 0, kRoot = 1, kObjectElement = 2, kList = 3, kData = 4 };

  struct Frame {
    int kind;
    Attributes* attributes;  // one reference, or null until needed
    std::string name;        // object elements: the class name
    std::string id;          // lists and object elements: the x:id, UTF-8
    Variant value;           // kData: the "value" attribute's value, empty when absent
    // kList: the queue under the id once an item made or found it; the
    // node holds the reference.
    AttributeQueue* queue = nullptr;
  };

  static void releaseFrame(Frame& frame) {
    if (frame.attributes != nullptr) {
      frame.attributes->release();
      frame.attributes = nullptr;
    }
  }

  // Null only when memory runs out. A "Data" element's node starts with
  // its value, as if it had been read into it from the start: only that
  // entry of it is ever read.
  static Attributes* attributesOf(Frame& frame) {
    if (frame.attributes == nullptr) {
      auto* made = new Attributes;
      if (made == nullptr) {
        return nullptr;
      }
      if (frame.kind == kData && frame.value.valueType() != VariantRecord::kEmpty &&
          !made->setAttribute(kValueText, frame.value, AttributeFlags::kClone)) {
        made->release();
        return nullptr;
      }
      frame.attributes = made;
    }
    return frame.attributes;
  }

  // isRoot: the root's namespace declaration is one of its values; an inner
  // element declares the prefix only because it uses it.
  // False when memory ran out for a value or an entry.
  static bool readAttributes(Attributes& into, const IXmlAttributeList& attributes, bool isRoot);
  // The object an object element stands for (one reference), or null:
  // for an unknown class, a refused load, or with outOfMemory set.
  Object* makeObject(Frame& frame, bool& outOfMemory);
  // Takes over the object's reference; false when memory ran out.
  bool placeObject(Frame& parent, const Frame& element, Object* object);
  // Queues the value under the list's id in the list's node. The queue the
  // first item finds or makes serves the items after it: while the list is
  // open only its items and lists nested in it (queues too) change that
  // node, and a CDATA section, which forgets every such queue.
  static bool queueInList(Frame& list, const Variant& value, int flags);
  bool appendCData(Attributes& node, const char16_t* text, int length);

  XmlArchive& archive;
  // The root's name as the parser would report it.
  std::string root;
  std::vector<Frame> frames;
  bool skip = false;
  uint32_t count = 1;
};

bool XmlArchive::ContentHandler::readAttributes(Attributes& into, const IXmlAttributeList& attributes,
                                                bool isRoot) {
  // The parser refuses a tag that repeats a name, so a list that starts
  // empty needs no look-up before each entry.
  const bool fresh = into.isEmpty();
  const int total = attributes.count();
  if (fresh) {
    into.reserve(total);
  }
  Variant value;
  for (int index = 0; index < total; ++index) {
    const char* name = attributes.nameTextAt(index);
    const char* text = attributes.valueTextAt(index);
    if (name == nullptr || text == nullptr || isText(name, kIdText) ||
        (!isRoot && isText(name, kPrefixDeclarationText))) {
      continue;
    }
    if (!readValue(text, value)) {
      return false;
    }
    // Borrowed for the call: the list copies the name into the entry.
    const MutableCString entry(name);
    // Numbers and texts only: in a fresh list the value and its reference
    // pass to the entry.
    if (fresh ? !into.appendTaking(entry, value) : !into.setAttribute(entry, value, AttributeFlags::kClone)) {
      return false;
    }
  }
  return true;
}

int XmlArchive::ContentHandler::startElementText(const char* name, const IXmlAttributeList& attributes) {
  if (skip) {
    return 0;
  }
  // Deeper trees could not even be released without exhausting the stack.
  if (static_cast<int>(frames.size()) > kMaxDepth) {
    return 1;
  }
  Frame& top = frames.back();

  if (top.kind == kBeforeRoot) {
    if (root != name) {
      return 1;
    }
    Attributes* target = top.attributes;
    target->retain();
    frames.push_back(Frame{kRoot, target, {}, {}, {}, nullptr});
    return readAttributes(*target, attributes, true) ? 0 : 1;
  }
  if (isText(name, kDataText)) {
    frames.push_back(Frame{kData, nullptr, {}, {}, {}, nullptr});
    const int total = attributes.count();
    for (int index = 0; index < total; ++index) {
      const char* attributeName = attributes.nameTextAt(index);
      if (attributeName != nullptr && isText(attributeName, kValueText)) {
        if (!readValue(attributes.valueTextAt(index), frames.back().value)) {
          return 1;
        }
        break;
      }
    }
    return 0;
  }
  const char* id = idOf(attributes);
  if (isText(name, kListText)) {
    Attributes* node = attributesOf(top);
    if (node == nullptr) {
      return 1;
    }
    node->retain();
    frames.push_back(Frame{kList, node, {}, id != nullptr ? id : "", {}, nullptr});
    return 0;
  }
  auto* node = new Attributes;
  if (node == nullptr) {
    return 1;
  }
  frames.push_back(Frame{kObjectElement, node, name, id != nullptr ? id : "", {}, nullptr});
  return readAttributes(*node, attributes, false) ? 0 : 1;
}

int XmlArchive::ContentHandler::endElementText(const char* /*name*/) {
  // The bottom frame stays: a condition block that swallowed a start tag
  // must not unbalance the stack below the target.
  if (skip || frames.size() < 2) {
    return 0;
  }
  Frame& element = frames.back();
  Frame& parent = frames[frames.size() - 2];

  if (element.kind == kData) {
    // From the node when something inside made one, else from the frame.
    Variant fromNode;
    if (element.attributes != nullptr) {
      element.attributes->getAttribute(fromNode, kValueText);
    }
    const Variant& value = element.attributes != nullptr ? fromNode : element.value;
    bool placed = false;
    if (parent.kind == kList && element.attributes == nullptr && parent.queue != nullptr) {
      // The frame goes next: its value passes to the queue with its reference.
      placed = parent.queue->queueTaking(element.value);
    } else if (parent.kind == kList) {
      placed = queueInList(parent, value, 0);
    } else if (Attributes* parentNode = attributesOf(parent)) {
      placed = parentNode->queueAttribute(MutableCString(), value, 0);
    }
    if (!placed) {
      return 1;
    }
  } else if (element.kind == kObjectElement) {
    bool outOfMemory = false;
    if (Object* object = makeObject(element, outOfMemory)) {
      if (!placeObject(parent, element, object)) {
        return 1;
      }
    } else if (outOfMemory) {
      return 1;
    }
  }
  releaseFrame(element);
  frames.pop_back();
  return 0;
}

Object* XmlArchive::ContentHandler::makeObject(Frame& frame, bool& outOfMemory) {
  if (frame.name == Attributes::metaClass.getPersistentName()) {
    // The element's node itself; the frame hands its reference over.
    Attributes* node = frame.attributes;
    frame.attributes = nullptr;
    return node;
  }
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass(frame.name.c_str());
  if (record == nullptr || frame.attributes == nullptr) {
    return nullptr;
  }
  Object* object = record->createObject();
  if (object == nullptr) {
    // A class that can be made but was not: memory ran out. A class
    // without a factory (an abstract one) is dropped like an unknown one.
    outOfMemory = record->getCreateFunction() != nullptr;
    return nullptr;
  }
  if (!object->load(Storage(*frame.attributes, &archive))) {
    object->release();
    return nullptr;
  }
  return object;
}

bool XmlArchive::ContentHandler::placeObject(Frame& parent, const Frame& element, Object* object) {
  Attributes* parentNode = attributesOf(parent);
  if (parentNode == nullptr) {
    object->release();
    return false;
  }
  if (parent.kind == kList) {
    Variant value;
    value.setObject(object->asUnknown(), false);
    return queueInList(parent, value, AttributeFlags::kAdopt);
  }
  if (!element.id.empty()) {
    return parentNode->setObjectAttribute(MutableCString(element.id.c_str()), object);
  }
  Variant value;
  value.setObject(object->asUnknown(), false);
  return parentNode->queueAttribute(MutableCString(), value, AttributeFlags::kAdopt);
}

bool XmlArchive::ContentHandler::queueInList(Frame& list, const Variant& value, int flags) {
  if (list.queue != nullptr) {
    return list.queue->queue(value, flags);
  }
  // A list frame holds its node from the start.
  Attributes& node = *list.attributes;
  const MutableCString name(list.id.c_str());
  if (!node.queueAttribute(name, value, flags)) {
    return false;
  }
  Variant held;
  if (node.getAttribute(held, name) && held.valueType() == VariantRecord::kObject) {
    list.queue = castObject<AttributeQueue>(held.object);
  }
  return true;
}

int XmlArchive::ContentHandler::characters(const char16_t* text, int length, bool isCData) {
  if (skip || !isCData || text == nullptr || length <= 0) {
    return 0;
  }
  Attributes* node = attributesOf(frames.back());
  if (node == nullptr) {
    return 1;
  }
  // The section's entry may take the place of a queue a list remembers.
  for (Frame& frame : frames) {
    frame.queue = nullptr;
  }
  return appendCData(*node, text, length) ? 0 : 1;
}

bool XmlArchive::ContentHandler::appendCData(Attributes& node, const char16_t* text, int length) {
  IByteStream* stream = nullptr;
  Variant held;
  if (node.getAttribute(held, "CDATA") && held.valueType() == VariantRecord::kObject) {
    queryInterfaceOf(held.object, &stream);
  }
  if (stream == nullptr) {
    MemoryStreamObject* created = MemoryStreamObject::create();
    if (created == nullptr) {
      return false;
    }
    queryInterfaceOf(created->asUnknown(), &stream);
    Variant value;
    value.setObject(created->asUnknown(), false);
    if (!node.setAttribute("CDATA", value, AttributeFlags::kAdopt)) {
      if (stream != nullptr) {
        stream->release();
      }
      return false;
    }
    if (stream == nullptr) {
      return false;
    }
  }
  stream->seek(0, IByteStream::kSeekEnd);
  int wanted = 0;
  int written = 0;
  if ((archive.getFlags() & kCDataUtf8) != 0) {
    String piece;
    piece.assign(text, length);
    const MutableCString utf8 = MutableCString::fromString(piece, kEncodingUtf8);
    // A text that could not be converted for lack of memory comes back empty.
    wanted = utf8.isEmpty() ? 1 : utf8.length();
    written = utf8.isEmpty() ? 0 : stream->write(utf8.str(), utf8.length());
  } else {
    wanted = length * static_cast<int>(sizeof(char16_t));
    written = stream->write(text, wanted);
  }
  stream->release();
  return written == wanted;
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
