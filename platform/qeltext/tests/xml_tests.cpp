// The XML parser and writer: what the writer puts out, what the parser
// reports, and that everything written comes back unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "memoryteststream.h"
#include "qel/textvalues.h"
#include "qel/xml.h"
#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

using Events = std::vector<std::string>;

std::string utf8(const char16_t* text, int count) {
  Ref<IStringObject> object = makeString(std::u16string_view(text, size_t(count)));
  std::string out(size_t(count) * 3 + 1, '\0');
  out.resize(size_t(object->writeBytes(kEncodingUtf8, out.data(), static_cast<int>(out.size()), 0)));
  return out;
}

// A null object shows up as "(null)" in an event, so it can't be mistaken for an empty string.
std::string utf8(const IStringObject* object) {
  return object != nullptr ? utf8(object->characters(), object->length()) : "(null)";
}

// Decodes UTF-8 into a new string object. The shared empty string is cloned first because
// assigning to it directly would change it for everyone else.
Ref<IStringObject> str(std::string_view text) {
  IStringObject* object = QELGetEmptyString()->clone();
  object->assignBytes(kEncodingUtf8, text.data(), static_cast<int>(text.size()));
  return Ref<IStringObject>(object);
}

// The order of the entries matters to callers: the writer tests expect attributes in the order
// given here.
Ref<IStringDictionary> attributes(std::initializer_list<std::pair<std::u16string, std::u16string>> entries) {
  Ref<IStringDictionary> dictionary(QELCreateStringDictionary());
  for (const auto& [key, value] : entries) {
    dictionary->set(makeString(key).get(), makeString(value).get());
  }
  return dictionary;
}

// Gives the UTF-16 units in the byte order of the machine. On a little-endian one this matches the
// FF FE mark that the encoding test puts in front.
std::string rawBytes(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// Logs every event as a line of text; the event numbered stopAt (from 0) is
// answered with 1. Character data is also gathered as it arrived.
class RecordingHandler final : public IXmlContentHandler {
 public:
  // The UTF-8 handler interface is not answered here, which is why this handler gets element names
  // as string objects. Utf8RecordingHandler covers the other path.
  tresult queryInterface(const UID& requested, void** obj) override {
    *obj = requested == kIUnknownUID || requested == iid ? this : nullptr;
    return *obj != nullptr ? kResultOk : kNoInterface;
  }
  // Handlers live on the stack of a test, so the count is a constant and no release can delete
  // them.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  int startElement(const IStringObject* name, const IXmlAttributeList& list) override {
    std::string event = "<" + utf8(name);
    for (int i = 0; i < list.count(); ++i) {
      event += " " + utf8(list.nameAt(i)) + "=" + utf8(list.valueAt(i));
      // The value is also kept as UTF-16 with its explicit length, so a round trip can be compared
      // unit by unit without a conversion in between.
      values.emplace_back(list.valueAt(i)->characters(), size_t(list.valueAt(i)->length()));
    }
    // The hook runs while the parser's call is still in progress, so it sees the list in the state
    // a real handler would.
    if (inspect) {
      inspect(list);
    }
    return record(event + ">");
  }
  int endElement(const IStringObject* name) override { return record("</" + utf8(name) + ">"); }
  int characters(const char16_t* text, int count, bool isCData) override {
    (isCData ? cdata : text_).append(text, size_t(count));
    // The prefix keeps CDATA and plain text apart in the log. Each call makes an event of its own,
    // so text delivered in several pieces shows as several lines.
    return record((isCData ? "cdata:" : "text:") + utf8(text, count));
  }
  int processingInstruction(const IStringObject* target, const IStringObject* data) override {
    return record("?" + utf8(target) + "|" + utf8(data));
  }
  int startDocument() override { return record("begin"); }
  int endDocument() override { return record("end"); }

  Events events;
  int stopAt = -1;
  std::vector<std::u16string> values;  // every attribute value, in order
  std::u16string text_;                // all plain character data
  std::u16string cdata;                // all CDATA text
  std::function<void(const IXmlAttributeList&)> inspect;

 private:
  // The event is logged before it is answered, so a refused event is the last one in the log. The
  // index just added is compared with stopAt; the default of -1 matches no index.
  int record(std::string event) {
    events.push_back(std::move(event));
    return static_cast<int>(events.size()) - 1 == stopAt ? 1 : 0;
  }
};

struct Parsed {
  tresult result;
  Events events;
};

// Uses the caller's handler if there is one, which keeps its gathered values and text readable
// afterwards; otherwise a local one. maxRead caps how many bytes a single read returns, to force
// tokens apart. The handler and the stream are declared before the parser, so they outlive it. A
// handler passed in twice goes on adding to the same event list.
Parsed parse(const std::string& document, int option = 0, int maxRead = INT_MAX, RecordingHandler* handler = nullptr) {
  RecordingHandler local;
  RecordingHandler& used = handler != nullptr ? *handler : local;
  MemoryTestStream stream(document);
  stream.maxRead = maxRead;
  Ref<IXmlParser> parser(QELCreateXmlParser(0));
  parser->setContentHandler(&used);
  parser->setOption(option);
  const tresult result = parser->parse(&stream);
  return {result, used.events};
}

bool mentions(const Events& events, const std::string& text) {
  for (const std::string& event : events) {
    if (event.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- parser

const char* const kSampleDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<?platform win?>\n"
    "<root a=\"1\" b=\"&lt;&#x41;&quot;\">\n"
    "  <?config release?>\n"
    "  <child>text &amp; more</child>\n"
    "  <!-- not reported -->\n"
    "  <empty/>\n"
    "  <?platform?>\n"
    "</root>\n";

TEST(XmlParser, ReportsEventsInDocumentOrderWhateverTheReadSize) {
  // The XML declaration, the comment and the blanks between tags leave no event. The value of b is
  // resolved to <A" before it is reported, and <empty/> gives both a start and an end.
  const Events expected{"begin",        "?platform|win", "<root a=1 b=<A\">",
                        "?config|release", "<child>",   "text:text & more",
                        "</child>",     "<empty>",       "</empty>",
                        "?platform|",   "</root>",       "end"};
  // With reads of 7 bytes or 1, tags, references and the declaration are cut at many places, yet
  // the events must be the same, with text still in one piece.
  for (int maxRead : {INT_MAX, 7, 1}) {
    const Parsed parsed = parse(kSampleDocument, 0, maxRead);
    EXPECT_EQ(parsed.result, kResultOk) << "read size " << maxRead;
    EXPECT_EQ(parsed.events, expected) << "read size " << maxRead;
  }
}

TEST(XmlParser, OptionTenDecidesOnlyAboutWhiteSpaceBetweenTags) {
  // Text that is more than white space always arrives whole, its line
  // breaks and indentation included, even when read a byte at a time.
  const std::string document = "<a>\n  <b>line one\n  line two\n</b>\n  <c> </c></a>";
  // With option 0 even the single blank inside <c> is dropped, since it is nothing but white
  // space. Text with other characters keeps its final line break.
  const Events skipped{"begin", "<a>", "<b>", "text:line one\n  line two\n", "</b>", "<c>", "</c>", "</a>", "end"};
  const Events kept{"begin", "<a>",      "text:\n  ", "<b>", "text:line one\n  line two\n", "</b>",
                    "text:\n  ", "<c>", "text: ",   "</c>", "</a>",                     "end"};
  EXPECT_EQ(parse(document, 0, 1).events, skipped);
  // With option 1 each run of white space becomes a text event, also gathered whole from single
  // bytes.
  EXPECT_EQ(parse(document, 1, 1).events, kept);
  EXPECT_EQ(parse(document, 1).events, kept);
}

TEST(XmlParser, AnyEventTheHandlerRefusesEndsTheParse) {
  const std::string document = "<?p d?><a><b>t</b><c/></a>";
  const Events all{"begin", "?p|d", "<a>", "<b>", "text:t", "</b>", "<c>", "</c>", "</a>", "end"};
  // Confirms the full list first, because the loop below uses its indexes to choose where to stop.
  ASSERT_EQ(parse(document).events, all);
  for (int stopAt = 0; stopAt < static_cast<int>(all.size()); ++stopAt) {
    RecordingHandler handler;
    handler.stopAt = stopAt;
    const Parsed parsed = parse(document, 0, INT_MAX, &handler);
    EXPECT_NE(parsed.result, kResultOk) << "stopped at " << all[size_t(stopAt)];
    // The expected log is the events up to and including the refused one: for stopAt 2 that is
    // begin, ?p|d and <a>, and no end event follows.
    EXPECT_EQ(parsed.events, Events(all.begin(), all.begin() + stopAt + 1)) << "stopped at " << all[size_t(stopAt)];
  }
}

TEST(XmlParser, MalformedOrTruncatedDocumentsFail) {
  // 0xC3 opens a two-byte sequence that 0x28 can't complete. A reference to character 1 is no way
  // round the ban on the raw byte. The NUL row passes its length of 8 because the string would
  // otherwise end after "<a>".
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty stream", ""},
      {"declaration only", "<?xml version=\"1.0\"?>"},
      {"unclosed root", "<a><b/>"},
      {"cut inside a tag", "<a><b x=\"1"},
      {"crossed tags", "<a><b></a></b>"},
      {"mismatched end", "<a></b>"},
      {"two roots", "<a/><b/>"},
      {"text outside the root", "<a/>text"},
      {"plain text", "hello"},
      {"duplicate attribute", "<a x=\"1\" x=\"2\"/>"},
      {"unquoted attribute", "<a x=1/>"},
      {"bare ampersand", "<a>fish & chips</a>"},
      {"undeclared entity", "<a>&nothing;</a>"},
      {"reference to a control character", "<a>&#1;</a>"},
      {"raw control character", std::string("<a>\x01</a>")},
      {"invalid UTF-8", "<a>\xC3\x28</a>"},
      {"unterminated CDATA", "<a><![CDATA[abc</a>"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-unheard-of\"?><a/>"},
      {"NUL byte", std::string("<a>\0</a>", 8)},
  };
  for (const auto& [label, document] : cases) {
    // Reading a byte at a time makes sure an error is also found when the offending token is
    // spread over several reads.
    for (int maxRead : {INT_MAX, 1}) {
      EXPECT_EQ(parse(document, 0, maxRead).result, kResultFailed) << label << ", read size " << maxRead;
    }
  }
}

TEST(XmlParser, StreamProblemsFailAndAHandlerIsOptional) {
  // A single parser goes through a null stream, a failing one, a good document and a cut-off one.
  // The success in the middle shows that an earlier failure leaves nothing behind.
  Ref<IXmlParser> parser(QELCreateXmlParser(0));
  EXPECT_EQ(parser->parse(nullptr), kResultFailed);

  MemoryTestStream failing("<a/>");
  failing.failReads = true;
  EXPECT_EQ(parser->parse(&failing), kResultFailed);

  // Without a handler the document is only checked; the same parser object
  // reads one document after another.
  MemoryTestStream good("<a><b/></a>");
  EXPECT_EQ(parser->parse(&good), kResultOk);
  MemoryTestStream bad("<a><b/>");
  EXPECT_EQ(parser->parse(&bad), kResultFailed);
}

TEST(XmlParser, AttributeListAnswersOutOfRangeAndAbsentNamesSafely) {
  RecordingHandler handler;
  int inspected = 0;
  // An index out of range answers null, but a lookup by name answers an empty string object for an
  // absent or null name, so callers of valueOf need no null check. The price is that absent and
  // empty look alike there.
  handler.inspect = [&inspected](const IXmlAttributeList& list) {
    ++inspected;
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(utf8(list.nameAt(0)), "x:id");
    EXPECT_EQ(utf8(list.valueAt(1)), "2");
    EXPECT_EQ(list.nameAt(-1), nullptr);
    EXPECT_EQ(list.nameAt(2), nullptr);
    EXPECT_EQ(list.valueAt(2), nullptr);
    EXPECT_EQ(utf8(list.valueOf(str("x:id").get())), "one");
    EXPECT_EQ(utf8(list.valueOf(str("X:ID").get())), "");  // names are matched exactly
    const IStringObject* absent = list.valueOf(str("missing").get());
    ASSERT_NE(absent, nullptr);
    EXPECT_TRUE(absent->isEmpty());
    ASSERT_NE(list.valueOf(nullptr), nullptr);
  };
  EXPECT_EQ(parse("<a x:id=\"one\" b=\"2\"/>", 0, INT_MAX, &handler).result, kResultOk);
  // A failed ASSERT only leaves the lambda, and a hook that never ran would fail nothing; the
  // count shows that it ran once.
  EXPECT_EQ(inspected, 1);
}

// The UTF-8 texts are expat's own, read in place; the string objects, made
// only when asked for, say the same.
TEST(XmlParser, AttributeTextsComeAsUtf8WithReferencesResolved) {
  RecordingHandler handler;
  int inspected = 0;
  handler.inspect = [&inspected](const IXmlAttributeList& list) {
    // The inner <c/> has no attributes, and the hook is called for it too.
    if (list.count() == 0) {
      return;
    }
    ++inspected;
    ASSERT_EQ(list.count(), 2);
    EXPECT_STREQ(list.nameTextAt(0), "gr\xC3\xB6\xC3\x9F" "e");
    // U+1D11E lies beyond 16 bits: four bytes here and a surrogate pair in the string object,
    // which the comparison below turns back into the same text.
    EXPECT_STREQ(list.valueTextAt(0), "<x> \xF0\x9D\x84\x9E&");
    EXPECT_STREQ(list.nameTextAt(1), "b");
    EXPECT_STREQ(list.valueTextAt(1), "");
    EXPECT_EQ(utf8(list.nameAt(0)), list.nameTextAt(0));
    EXPECT_EQ(utf8(list.valueAt(0)), list.valueTextAt(0));
    EXPECT_EQ(list.nameTextAt(-1), nullptr);
    EXPECT_EQ(list.nameTextAt(2), nullptr);
    EXPECT_EQ(list.valueTextAt(2), nullptr);
  };
  const std::string document = "<a gr\xC3\xB6\xC3\x9F" "e=\"&lt;x&gt; &#x1D11E;&amp;\" b=\"\"><c/></a>";
  for (int maxRead : {INT_MAX, 1}) {
    // The handler and its hook are shared by both read sizes, so the counter has to start again.
    inspected = 0;
    EXPECT_EQ(parse(document, 0, maxRead, &handler).result, kResultOk);
    EXPECT_EQ(inspected, 1);
  }
}

// A handler that keeps the list past its call still reads that tag's texts
// after expat has moved on; the next tag gets a list of its own.
TEST(XmlParser, AttributeListKeptByTheHandlerOutlivesTheTag) {
  RecordingHandler handler;
  std::vector<const IXmlAttributeList*> kept;
  handler.inspect = [&kept](const IXmlAttributeList& list) {
    if (list.count() > 0) {
      // The list arrives const but retain isn't, hence the cast. Without the reference the pointer
      // would be good only during the call.
      const_cast<IXmlAttributeList&>(list).retain();
      kept.push_back(&list);
    }
  };
  std::string document = "<a first=\"one\">";
  // A value of 40,000 characters read in steps of 4096 takes about ten reads, so the parser's
  // input has been refilled many times before the first list is looked at again.
  document += "<b second=\"" + std::string(40000, 'x') + "\"/>";
  document += "<c third=\"three\"/></a>";
  ASSERT_EQ(parse(document, 0, 4096, &handler).result, kResultOk);
  ASSERT_EQ(kept.size(), 3u);
  // The first list was still held when the second tag came, so it must not be reused for it.
  EXPECT_NE(kept[0], kept[1]);
  EXPECT_STREQ(kept[0]->nameTextAt(0), "first");
  EXPECT_STREQ(kept[0]->valueTextAt(0), "one");
  EXPECT_EQ(std::string(kept[1]->valueTextAt(0)), std::string(40000, 'x'));
  EXPECT_EQ(utf8(kept[2]->valueAt(0)), "three");
  // Gives back the references taken in the hook, one for each list kept.
  for (const IXmlAttributeList* list : kept) {
    const_cast<IXmlAttributeList*>(list)->release();
  }
}

// Receives element names as UTF-8 through the second interface; the
// string-object events must then not come.
class Utf8RecordingHandler final : public IXmlContentHandler, public IXmlUtf8ContentHandler {
 public:
  tresult queryInterface(const UID& requested, void** obj) override {
    // With two base classes the interfaces sit at different addresses, so each request needs a
    // cast to its own base before the pointer becomes a void pointer; a plain this could call
    // through the wrong table. The unknown interface is answered through the same base each time,
    // which keeps the object's identity stable.
    if (requested == IXmlUtf8ContentHandler::iid) {
      *obj = static_cast<IXmlUtf8ContentHandler*>(this);
    } else if (requested == kIUnknownUID || requested == IXmlContentHandler::iid) {
      *obj = static_cast<IXmlContentHandler*>(this);
    } else {
      *obj = nullptr;
    }
    return *obj != nullptr ? kResultOk : kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  // These two log a line that no expected list contains, so a parser that used both interfaces
  // would fail the comparison.
  int startElement(const IStringObject*, const IXmlAttributeList&) override { return record("string start"); }
  int endElement(const IStringObject*) override { return record("string end"); }
  int startElementText(const char* name, const IXmlAttributeList& list) override {
    std::string event = "<" + std::string(name);
    for (int i = 0; i < list.count(); ++i) {
      event += " " + std::string(list.nameTextAt(i)) + "=" + list.valueTextAt(i);
    }
    return record(event + ">");
  }
  int endElementText(const char* name) override { return record("</" + std::string(name) + ">"); }
  int characters(const char16_t* text, int count, bool) override { return record("text:" + utf8(text, count)); }
  int processingInstruction(const IStringObject*, const IStringObject*) override { return 0; }
  // The document events are accepted without being logged, so stopAt counts from the root's start
  // tag.
  int startDocument() override { return 0; }
  int endDocument() override { return 0; }

  Events events;
  int stopAt = -1;

 private:
  int record(std::string event) {
    events.push_back(std::move(event));
    return static_cast<int>(events.size()) - 1 == stopAt ? 1 : 0;
  }
};

TEST(XmlParser, HandlerThatReadsUtf8GetsElementNamesAsUtf8) {
  const std::string document = "<r\xC3\xA9sum\xC3\xA9 a=\"&#233;\"><b>t</b><c/></r\xC3\xA9sum\xC3\xA9>";
  const Events all{"<r\xC3\xA9sum\xC3\xA9 a=\xC3\xA9>", "<b>", "text:t", "</b>", "<c>", "</c>",
                   "</r\xC3\xA9sum\xC3\xA9>"};
  for (int maxRead : {INT_MAX, 1}) {
    Utf8RecordingHandler handler;
    MemoryTestStream stream(document);
    stream.maxRead = maxRead;
    Ref<IXmlParser> parser(QELCreateXmlParser(0));
    parser->setContentHandler(&handler);
    EXPECT_EQ(parser->parse(&stream), kResultOk);
    EXPECT_EQ(handler.events, all) << "read size " << maxRead;
  }
  // Refusing a UTF-8 event ends the parse as refusing any other does.
  for (int stopAt : {0, 3, 6}) {
    Utf8RecordingHandler handler;
    // The three indexes cover a start tag, an end tag in the middle and the root's end tag, the
    // last event of all.
    handler.stopAt = stopAt;
    MemoryTestStream stream(document);
    Ref<IXmlParser> parser(QELCreateXmlParser(0));
    parser->setContentHandler(&handler);
    EXPECT_NE(parser->parse(&stream), kResultOk);
    EXPECT_EQ(handler.events, Events(all.begin(), all.begin() + stopAt + 1));
  }
}

TEST(XmlParser, ReadsTheEncodingTheDocumentDeclares) {
  // UTF-16 with a byte order mark, as another tool might save a settings file.
  const std::string document = "\xFF\xFE" + rawBytes(u"<a x=\"\u00E9\u20AC\">\U0001F600</a>");
  EXPECT_EQ(parse(document).events, (Events{"begin", "<a x=\u00E9\u20AC>", "text:\U0001F600", "</a>", "end"}));

  // The single byte 0xE9 is not valid UTF-8, so the document loads only if the declared encoding
  // is followed; it then reads as U+00E9.
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a x=\"\xE9\"/>";
  EXPECT_EQ(parse(latin1).events, (Events{"begin", "<a x=\u00E9>", "</a>", "end"}));
}

// Writes a file for the entity tests and removes it again.
class SecretFile {
 public:
  // The process id in the name keeps test runs that go on at the same time from sharing a file.
  SecretFile(const std::string& name, const std::string& content)
      : path_(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_xml_" + name)) {
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // a parser could open it.
    std::ofstream(path_) << content;
  }
  ~SecretFile() { std::filesystem::remove(path_); }
  std::string url() const { return "file://" + path_.string(); }

 private:
  std::filesystem::path path_;
};

TEST(XmlParser, NeverLoadsExternalEntitiesOrExpandsDeclaredOnes) {
  SecretFile secret("secret.txt", "TOP-SECRET-CONTENT");
  SecretFile dtd("secret.dtd", "<!ENTITY leak \"TOP-SECRET-DTD\">");

  // Covers a file pulled in by a general entity, one pulled in by a parameter entity, an inline
  // entity used in an attribute, and nested entities where &l3; would grow to 8 times 8, or 64,
  // copies of "lol".
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"external general entity",
       "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret.url() + "\">]><a>&e;</a>"},
      {"entity in an attribute value",
       "<!DOCTYPE a [<!ENTITY e \"TOP-SECRET-INLINE\">]><a v=\"&e;\"/>"},
      {"external parameter entity",
       "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + dtd.url() + "\"> %p;]><a>&leak;</a>"},
      {"internal entity expansion",
       "<!DOCTYPE a [<!ENTITY l \"lol\"><!ENTITY l2 \"&l;&l;&l;&l;&l;&l;&l;&l;\">"
       "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">]><a>&l3;</a>"},
  };
  for (const auto& [label, document] : refused) {
    const Parsed parsed = parse(document);
    EXPECT_EQ(parsed.result, kResultFailed) << label;
    EXPECT_FALSE(mentions(parsed.events, "TOP-SECRET")) << label;
    EXPECT_FALSE(mentions(parsed.events, "lol")) << label;
    // Not even the root's start tag may be reported: the document has to be refused while its
    // declarations are read, before an entity could be used.
    EXPECT_FALSE(mentions(parsed.events, "<a")) << label;
  }

  // An external DTD subset is not read either: the entity it declares stays
  // unknown and its text never appears.
  const Parsed external = parse("<!DOCTYPE a SYSTEM \"" + dtd.url() + "\"><a>&leak;</a>");
  // Only the events are checked, not the result: either answer is accepted as long as the file's
  // text doesn't appear.
  EXPECT_FALSE(mentions(external.events, "TOP-SECRET")) << ::testing::PrintToString(external.events);

  // A document type without declarations is harmless and accepted.
  EXPECT_EQ(parse("<!DOCTYPE a><a>x</a>").events, (Events{"begin", "<a>", "text:x", "</a>", "end"}));
}

TEST(XmlParser, LongTextArrivesWholeInPieces) {
  // 204,800 characters may be delivered in any number of calls, so the test compares the gathered
  // length and doesn't count text events.
  const std::string body(200 * 1024, 'x');
  for (const bool inCData : {false, true}) {
    RecordingHandler handler;
    const std::string document = inCData ? "<a><![CDATA[" + body + "]]></a>" : "<a>" + body + "</a>";
    const Parsed parsed = parse(document, 0, INT_MAX, &handler);
    EXPECT_EQ(parsed.result, kResultOk);
    EXPECT_EQ((inCData ? handler.cdata : handler.text_).size(), body.size());
    EXPECT_EQ(parsed.events.back(), "end");
  }
}

// expat scans a token cut off at the end of what it was fed again from its
// start: a start tag far longer than one read arrives whole all the same.
TEST(XmlParser, StartTagLongerThanManyReadsArrivesWhole) {
  // The 5000 attributes add up to a tag of about 62,800 bytes.
  std::string tag = "<a";
  for (int index = 0; index < 5000; ++index) {
    tag += " n" + std::to_string(index) + "=\"" + std::to_string(index) + "\"";
  }
  RecordingHandler handler;
  const Parsed parsed = parse(tag + "/>", 0, INT_MAX, &handler);
  EXPECT_EQ(parsed.result, kResultOk);
  ASSERT_EQ(handler.values.size(), 5000u);
  // The last value in the list is that of the last attribute, so the order was kept as well.
  EXPECT_EQ(handler.values.back(), u"4999");
}

// ---------------------------------------------------------------- writer

class XmlWriterTest : public ::testing::Test {
 protected:
  tresult begin() { return writer->beginDocument(&out, kEncodingUtf8); }
  // The string object made here is a temporary that lives until the call returns.
  tresult start(std::string_view name, const IStringDictionary* dictionary = nullptr) {
    return writer->startElement(str(name).get(), dictionary);
  }
  tresult end(std::string_view name) { return writer->endElement(str(name).get()); }
  // Leaving out the text passes an empty string object, not null. Both must give a closed tag such
  // as <Attributes/>.
  tresult empty(std::string_view name, const IStringDictionary* dictionary = nullptr, std::u16string_view text = {}) {
    return writer->emptyElement(str(name).get(), dictionary, makeString(text).get());
  }

  MemoryTestStream out;
  // Declared after the stream, so it is destroyed first and can still let go of the stream if a
  // test leaves a document open.
  Ref<IXmlWriter> writer{QELCreateXmlWriter()};
};

TEST_F(XmlWriterTest, WritesIndentedDocumentThatParsesBack) {
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->countOpenElements(), 0);
  ASSERT_EQ(begin(), kResultOk);
  EXPECT_EQ(out.references, 1);  // the writer holds the stream while writing
  ASSERT_EQ(start("Settings", attributes({{u"xmlns:x", u"urn:test"}, {u"name", u"n"}, {u"version", u"3"}}).get()),
            kResultOk);
  ASSERT_EQ(start("Section", attributes({{u"path", u"AmpManager"}}).get()), kResultOk);
  EXPECT_EQ(writer->countOpenElements(), 2);
  ASSERT_EQ(empty("Attributes", attributes({{u"a", u"1"}, {u"x:id", u"child"}}).get()), kResultOk);
  // Text is written on the same line as its tags, because indentation inside the element would
  // become part of the text.
  ASSERT_EQ(empty("Note", nullptr, u"hi"), kResultOk);
  ASSERT_EQ(end("Section"), kResultOk);
  EXPECT_EQ(writer->countOpenElements(), 1);
  ASSERT_EQ(end("Settings"), kResultOk);
  EXPECT_EQ(writer->countOpenElements(), 0);
  ASSERT_EQ(writer->endDocument(), kResultOk);
  // Ending the document gives the stream back, so the caller may reuse or destroy it while the
  // writer lives on.
  EXPECT_EQ(out.references, 0);

  EXPECT_EQ(out.bytes,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Settings xmlns:x=\"urn:test\" name=\"n\" version=\"3\">\n"
            "  <Section path=\"AmpManager\">\n"
            "    <Attributes a=\"1\" x:id=\"child\"/>\n"
            "    <Note>hi</Note>\n"
            "  </Section>\n"
            "</Settings>\n");
  // The document is read with option 0, so the writer's indentation doesn't appear as text events.
  EXPECT_EQ(parse(out.bytes).events,
            (Events{"begin", "<Settings xmlns:x=urn:test name=n version=3>", "<Section path=AmpManager>",
                    "<Attributes a=1 x:id=child>", "</Attributes>", "<Note>", "text:hi", "</Note>", "</Section>",
                    "</Settings>", "end"}));

  // The same writer starts a new document on another stream.
  MemoryTestStream second;
  ASSERT_EQ(writer->beginDocument(&second, kEncodingUtf8), kResultOk);
  // A null text is accepted and gives the same closed tag as an empty one.
  ASSERT_EQ(writer->emptyElement(str("Only").get(), nullptr, nullptr), kResultOk);
  ASSERT_EQ(writer->endDocument(), kResultOk);
  EXPECT_EQ(second.bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Only/>\n");
}

TEST_F(XmlWriterTest, AttributeValuesAndTextComeBackUnchanged) {
  struct Case {
    const char* label;
    std::u16string written;
    std::u16string read;  // what XML 1.0 can carry of it
  };
  // An XML reader turns raw tabs and line breaks in an attribute into blanks, and a raw \r\n in
  // text into \n, so these survive only if written as references. Characters that XML 1.0 forbids
  // even as references, and unpaired surrogates, become U+FFFD one for one, which keeps the length
  // and the text around them.
  const std::vector<Case> cases = {
      {"markup characters", u"a&b<c>d\"e'f;&amp;", u"a&b<c>d\"e'f;&amp;"},
      {"line breaks and tabs", u"\tone\r\ntwo\rthree\n ", u"\tone\r\ntwo\rthree\n "},
      {"surrounding blanks", u"  both  ", u"  both  "},
      {"text marker", u"\uFFF905", u"\uFFF905"},
      {"other controls", u"\x7F\x85\x9F", u"\x7F\x85\x9F"},
      {"non-ASCII", u"\u00FC\u20AC\u65E5\U0001F600", u"\u00FC\u20AC\u65E5\U0001F600"},
      {"characters XML cannot carry", std::u16string(u"a\x01" u"b\x1F" u"c") + u'\0' + u"\uFFFE\uFFFF",
       u"a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFD"},
      {"unpaired surrogates", std::u16string(u"x") + char16_t(0xD800) + u"y" + char16_t(0xDC00),
       u"x\uFFFDy\uFFFD"},
      {"empty", u"", u""},
  };
  for (const Case& c : cases) {
    MemoryTestStream stream;
    Ref<IXmlWriter> w(QELCreateXmlWriter());
    ASSERT_EQ(w->beginDocument(&stream, kEncodingUtf8), kResultOk);
    ASSERT_EQ(w->startElement(str("r").get(), attributes({{u"v", c.written}}).get()), kResultOk) << c.label;
    ASSERT_EQ(w->emptyElement(str("t").get(), nullptr, makeString(c.written).get()), kResultOk) << c.label;
    ASSERT_EQ(w->endElement(str("r").get()), kResultOk);
    ASSERT_EQ(w->endDocument(), kResultOk);

    RecordingHandler handler;
    ASSERT_EQ(parse(stream.bytes, 0, INT_MAX, &handler).result, kResultOk) << c.label << "\n" << stream.bytes;
    // The root has the only attribute and the child the only text, so one value and the gathered
    // text are all that was written.
    ASSERT_EQ(handler.values.size(), 1u) << c.label;
    EXPECT_TRUE(handler.values[0] == c.read) << c.label << ": attribute";
    EXPECT_TRUE(handler.text_ == c.read) << c.label << ": text";
  }
}

TEST_F(XmlWriterTest, TextMarkerIsWrittenAsItself) {
  ASSERT_EQ(begin(), kResultOk);
  ASSERT_EQ(empty("a", attributes({{u"v", u"\uFFF9" u"05"}}).get()), kResultOk);
  // U+FFF9 is EF BF B9 in UTF-8 and stands in the output as these raw bytes, not as a reference
  // and not combined with the digits after it.
  EXPECT_NE(out.bytes.find("v=\"\xEF\xBF\xB9" "05\""), std::string::npos) << out.bytes;
}

TEST_F(XmlWriterTest, CDataRoundTripsInBothEncodingsWithSplitTerminators) {
  const std::u16string text = u"x]]>y \u00FC\u20AC\U0001F600 ]]]>z\n<&>";
  // A CDATA section can't contain its own terminator, so the section is closed between the
  // brackets and the >. "x]]>y" becomes "x]]" and ">y" in two sections; for "]]]>" all three
  // brackets stay in the first.
  const std::string sections = "<![CDATA[x]]]]><![CDATA[>y \u00FC\u20AC\U0001F600 ]]]]]><![CDATA[>z\n<&>]]>";
  for (const uint32_t encoding : {kEncodingUtf8, uint32_t(0)}) {
    MemoryTestStream document;
    // Encoding 0 means that the data holds raw UTF-16 units. Both inputs must give the same UTF-8
    // document.
    MemoryTestStream data(encoding == 0 ? rawBytes(text) : utf8(text.data(), static_cast<int>(text.size())));
    // The position is near the end, so the full text comes out only if the writer goes back to the
    // start by itself.
    data.position = static_cast<int>(data.bytes.size()) - 3;  // as left by whoever filled it
    Ref<IXmlWriter> w(QELCreateXmlWriter());
    ASSERT_EQ(w->beginDocument(&document, kEncodingUtf8), kResultOk);
    ASSERT_EQ(w->startElement(str("a").get(), nullptr), kResultOk);
    ASSERT_EQ(w->cdata(&data, encoding), kResultOk) << "encoding " << encoding;
    ASSERT_EQ(w->endElement(str("a").get()), kResultOk);
    ASSERT_EQ(w->endDocument(), kResultOk);

    EXPECT_EQ(data.position, static_cast<int>(data.bytes.size()) - 3) << "the data stream keeps its position";
    EXPECT_EQ(data.references, 0);
    EXPECT_EQ(document.bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  " + sections + "\n</a>\n");

    RecordingHandler handler;
    // Three bytes per read cut through the terminators and the multi-byte characters. The handler
    // joins the pieces of both sections, and the line breaks around them are dropped as white
    // space between tags.
    ASSERT_EQ(parse(document.bytes, 0, 3, &handler).result, kResultOk);
    EXPECT_TRUE(handler.cdata == text) << "encoding " << encoding;
    EXPECT_TRUE(handler.text_.empty());
  }
}

TEST_F(XmlWriterTest, CDataOfAStreamThatCannotSeekStartsWhereItStands) {
  MemoryTestStream data("skip:kept");
  // Position 5 is just past "skip:". The stream can't be rewound, so only "kept" is written.
  data.position = 5;
  data.seekable = false;
  ASSERT_EQ(begin(), kResultOk);
  ASSERT_EQ(start("a"), kResultOk);
  ASSERT_EQ(writer->cdata(&data, kEncodingUtf8), kResultOk);
  EXPECT_NE(out.bytes.find("<![CDATA[kept]]>"), std::string::npos) << out.bytes;
}

TEST_F(XmlWriterTest, CDataRefusesWhatItCannotWrite) {
  MemoryTestStream data("abc");
  // The refusals are taken in order of state, first without a document and then without an open
  // element, so that those further down can only be due to the arguments.
  EXPECT_EQ(writer->cdata(&data, kEncodingUtf8), kResultFailed) << "no document";
  ASSERT_EQ(begin(), kResultOk);
  EXPECT_EQ(writer->cdata(&data, kEncodingUtf8), kResultFailed) << "no open element";
  ASSERT_EQ(start("a"), kResultOk);
  // Taken after the start tag, so that the comparison below covers just the refused sections.
  const size_t length = out.bytes.size();
  EXPECT_EQ(writer->cdata(nullptr, kEncodingUtf8), kResultFailed);
  EXPECT_EQ(writer->cdata(&data, kEncodingAscii), kResultFailed) << "unknown encoding";
  // "abc" is three bytes, which can't be whole UTF-16 units.
  EXPECT_EQ(writer->cdata(&data, 0), kResultFailed) << "odd number of UTF-16 bytes";
  data.failReads = true;
  // Nothing may be written even though the failure shows only on reading, so the data has to be
  // read before the section is opened.
  EXPECT_EQ(writer->cdata(&data, kEncodingUtf8), kResultFailed) << "failing data stream";
  EXPECT_EQ(out.bytes.size(), length) << "nothing of a refused section is written";

  // Damaged UTF-8 still gives a readable document.
  MemoryTestStream damaged("ok\xC3(\xFF");
  // The earlier refusals didn't end the document; the same element still takes a section.
  ASSERT_EQ(writer->cdata(&damaged, kEncodingUtf8), kResultOk);
  ASSERT_EQ(end("a"), kResultOk);
  ASSERT_EQ(writer->endDocument(), kResultOk);
  RecordingHandler handler;
  ASSERT_EQ(parse(out.bytes, 0, INT_MAX, &handler).result, kResultOk);
  // 0xC3 lacks its second byte and becomes one U+FFFD, the bracket after it is kept, and 0xFF
  // becomes another.
  EXPECT_TRUE(handler.cdata == u"ok\uFFFD(\uFFFD");
}

TEST_F(XmlWriterTest, RefusesOperationsThatWouldBreakTheDocument) {
  EXPECT_EQ(start("a"), kResultFailed) << "before beginDocument";
  EXPECT_EQ(writer->endDocument(), kResultFailed) << "before beginDocument";
  EXPECT_EQ(writer->beginDocument(nullptr, kEncodingUtf8), kResultFailed);
  EXPECT_EQ(writer->beginDocument(&out, kEncodingAscii), kResultFailed);
  // Neither refused call may have kept a reference to the stream.
  EXPECT_EQ(out.references, 0);

  ASSERT_EQ(begin(), kResultOk);
  EXPECT_EQ(begin(), kResultFailed) << "a document is already open";
  EXPECT_EQ(writer->endDocument(), kResultFailed) << "no root element yet";
  const size_t length = out.bytes.size();
  // None of these can be an XML name: some are empty or start with a digit, dash or point, and the
  // others contain a blank, a tab or a markup character.
  for (const char* bad : {"", "1a", "-a", ".a", "a b", "a<b", "a>", "a=b", "a\"", "a/b", "a&b", "a\tb"}) {
    EXPECT_EQ(start(bad), kResultFailed) << "element name '" << bad << "'";
    EXPECT_EQ(empty(bad), kResultFailed) << "element name '" << bad << "'";
    const std::string key(bad);
    // The bad name comes second, after a good one, so the names must all be checked before the
    // first byte of the tag goes out.
    EXPECT_EQ(start("ok", attributes({{u"fine", u"1"}, {std::u16string(key.begin(), key.end()), u"1"}}).get()),
              kResultFailed)
        << "attribute name '" << bad << "'";
  }
  EXPECT_EQ(writer->startElement(nullptr, nullptr), kResultFailed);
  EXPECT_EQ(out.bytes.size(), length) << "a refused element writes nothing";
  EXPECT_EQ(start("\u00E9l\u00E9ment_1-x.y:z"), kResultOk) << "non-ASCII and punctuation that names allow";
  EXPECT_EQ(writer->endElement(nullptr), kResultOk) << "null closes the innermost element";

  MemoryTestStream second;
  // The root of the first document has been closed, so it can take no further elements; the
  // nesting checks need a writer of their own.
  Ref<IXmlWriter> w(QELCreateXmlWriter());
  ASSERT_EQ(w->beginDocument(&second, kEncodingUtf8), kResultOk);
  ASSERT_EQ(w->startElement(str("root").get(), nullptr), kResultOk);
  ASSERT_EQ(w->startElement(str("child").get(), nullptr), kResultOk);
  EXPECT_EQ(w->endElement(str("root").get()), kResultFailed) << "not the innermost element";
  // The refused end closed neither element, so the caller can still end them in the right order,
  // as happens below.
  EXPECT_EQ(w->countOpenElements(), 2);
  EXPECT_EQ(w->endDocument(), kResultFailed) << "elements are still open";
  ASSERT_EQ(w->endElement(str("child").get()), kResultOk);
  ASSERT_EQ(w->endElement(str("root").get()), kResultOk);
  EXPECT_EQ(w->endElement(str("root").get()), kResultFailed) << "nothing open";
  EXPECT_EQ(w->startElement(str("second").get(), nullptr), kResultFailed) << "a second root";
  EXPECT_EQ(w->emptyElement(str("second").get(), nullptr, nullptr), kResultFailed) << "a second root";
  ASSERT_EQ(w->endDocument(), kResultOk);
  // After all the refusals the document is still well-formed.
  EXPECT_EQ(parse(second.bytes).result, kResultOk);
  EXPECT_EQ(second.references, 0);
}

TEST_F(XmlWriterTest, AFailedWriteIsReportedAndEndsTheDocument) {
  out.writeLimit = 0;
  EXPECT_EQ(begin(), kResultFailed);
  EXPECT_EQ(out.references, 0) << "a document that never began holds no stream";

  MemoryTestStream stream;
  // The declaration takes 39 bytes and the root tag 7 with its line break. An entry takes 29, so
  // the first ends near byte 75 and the second runs past the limit.
  stream.writeLimit = 80;
  Ref<IXmlWriter> w(QELCreateXmlWriter());
  ASSERT_EQ(w->beginDocument(&stream, kEncodingUtf8), kResultOk);
  ASSERT_EQ(w->startElement(str("root").get(), nullptr), kResultOk);
  tresult result = kResultOk;
  int written = 0;
  // The bound of 10 ends the loop if the writer never reports the failed write; the checks below
  // then fail instead of the test hanging.
  while (result == kResultOk && written < 10) {
    result = w->emptyElement(str("entry").get(), attributes({{u"value", u"some text"}}).get(), nullptr);
    ++written;
  }
  EXPECT_EQ(result, kResultFailed);
  EXPECT_LT(written, 10);
  // Nothing more is accepted, so the partial document is not made to look whole.
  stream.writeLimit = -1;
  EXPECT_EQ(w->emptyElement(str("entry").get(), nullptr, nullptr), kResultFailed);
  EXPECT_EQ(w->endElement(str("root").get()), kResultFailed);
  EXPECT_EQ(w->endDocument(), kResultFailed);
  // The stream is released although the document could not be ended properly, so a failure doesn't
  // leave it held.
  EXPECT_EQ(stream.references, 0);
}

}  // namespace
}  // namespace QEL::Testing
