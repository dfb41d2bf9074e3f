// The HTML text writer: the document it writes, what it escapes, the
// markup of element records and the order of calls it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memoryteststream.h"
#include "qel/textstream.h"
#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

// Drives the HTML writer through its factory and interfaces against an in-memory stream, then
// compares result codes and the exact bytes. A document is built by nested calls: beginDocument,
// startElement, openContent, appendElement, closeContent, endElement, endDocument. The plain tests
// make their own writer, while those on the OpenDocument fixture start with html and body open and
// an emptied stream, so they see only the markup of the content. Refused calls are mixed in
// between accepted ones, so a later success or the final text also shows that the refusal changed
// nothing.
Ref<IHtmlWriter> createWriter() {
  Ref<IUnknown> created(QELCreateTextWriter(kHtmlWriterClassUID));
  IHtmlWriter* writer = nullptr;
  if (created) {
    // When the factory makes nothing, writer stays null and the returned Ref is empty, which the
    // callers' ASSERT_TRUE(writer) catches.
    queryInterfaceOf(created.get(), &writer);
  }
  return Ref<IHtmlWriter>(writer);
}

std::string utf8(const IStringObject* object) {
  if (object == nullptr) {
    return "(null)";
  }
  // A UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units. For U+00E9 followed by U+1F3B8 that is 3 units, so 10 bytes of room for the 6 written.
  // The extra byte keeps the buffer from being empty for an empty string.
  std::string out(size_t(object->length()) * 3 + 1, '\0');
  out.resize(size_t(object->writeBytes(kEncodingUtf8, out.data(), static_cast<int>(out.size()), 0)));
  return out;
}

// With plainText 1 the text is escaped, with 0 it goes out as finished markup. The tests pass
// level for headings and table for kTable records; other kinds leave them at their defaults.
HtmlElement element(int32_t kind, const IStringObject* text, int32_t plainText, int32_t level = 0,
                    IHtmlTable* table = nullptr) {
  HtmlElement made;
  made.kind = kind;
  made.text = text;
  made.plainText = plainText;
  made.level = level;
  made.table = table;
  return made;
}

// A writer with a document open inside "html" and "body".
class OpenDocument : public testing::Test {
 protected:
  // The ASSERTs end the set-up at the first failure, and gtest then skips the test body, so tests
  // can rely on two open elements.
  void SetUp() override {
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->beginDocument(&stream, kEncodingUtf8), kResultOk);
    ASSERT_EQ(writer->startElement(html.get()), kResultOk);
    ASSERT_EQ(writer->startElement(body.get()), kResultOk);
    // Drops the doctype and the two start tags already written, so expected strings begin with the
    // content itself. The position goes back to zero together with the bytes, as the buffer it
    // pointed into is now empty.
    stream.bytes.clear();
    stream.position = 0;
  }

  // The markup that content holding what build appends puts in the document.
  std::string contentMarkup(void (*build)(IHtmlContent&)) {
    // The string returned is everything written since SetUp, so a test should call this before it
    // writes anything else.
    Ref<IHtmlContent> content(writer->openContent());
    // This is an EXPECT because gtest's ASSERT macros return without a value and do not compile in
    // a function that returns a string.
    EXPECT_TRUE(content);
    build(*content.get());
    EXPECT_EQ(writer->closeContent(content.get(), 0), kResultOk);
    return stream.bytes;
  }

  // Must stay declared before writer: members are destroyed in reverse order, and several tests
  // leave their document open, so the writer still holds this stream when it goes.
  MemoryTestStream stream;
  Ref<IHtmlWriter> writer = createWriter();
  Ref<IStringObject> html = makeString(u"html");
  Ref<IStringObject> body = makeString(u"body");
};

TEST(HtmlWriterDocument, WholeDocumentWithHeadStyleAndContent) {
  MemoryTestStream stream;
  Ref<IHtmlWriter> writer = createWriter();
  ASSERT_TRUE(writer);
  Ref<IStringObject> html = makeString(u"html");
  Ref<IStringObject> body = makeString(u"body");
  EXPECT_EQ(writer->setFormatOptions(0), kResultOk);
  ASSERT_EQ(writer->beginDocument(&stream, kEncodingUtf8), kResultOk);
  // The style sheet is given before any element but comes out later, inside the head and after the
  // title. It has to be set before writeTitle, which writes the whole head at once.
  EXPECT_EQ(writer->setStyleSheet(makeString(u"h2 { margin-bottom: 4; }").get()), kResultOk);
  EXPECT_EQ(writer->startElement(html.get()), kResultOk);
  EXPECT_EQ(writer->writeTitle(makeString(u"Keys & <Shortcuts>").get()), kResultOk);
  EXPECT_EQ(writer->startElement(body.get()), kResultOk);
  {
    Ref<IHtmlContent> content(writer->openContent());
    ASSERT_TRUE(content);
    Ref<IStringObject> heading = makeString(u"Edit");
    // Level 2 selects the h2 tag, giving "<h2>Edit</h2>" and a line break.
    EXPECT_EQ(content->appendElement(element(HtmlElementKind::kHeading, heading.get(), 1, 2)), kResultOk);
    EXPECT_EQ(writer->closeContent(content.get(), 0), kResultOk);
  }
  EXPECT_EQ(writer->endElement(body.get()), kResultOk);
  EXPECT_EQ(writer->endElement(html.get()), kResultOk);
  EXPECT_EQ(writer->endDocument(), kResultOk);
  EXPECT_EQ(stream.bytes,
            "<!DOCTYPE html>\n"
            "<html>\n"
            "<head>\n"
            "<meta charset=\"UTF-8\">\n"
            "<title>Keys &amp; &lt;Shortcuts&gt;</title>\n"
            "<style>h2 { margin-bottom: 4; }</style>\n"
            "</head>\n"
            "<body>\n"
            "<h2>Edit</h2>\n"
            "</body>\n"
            "</html>\n");
  EXPECT_EQ(stream.references, 0) << "the stream is let go with the document";
}

TEST(HtmlWriterDocument, HeadWithoutStyleSheet) {
  MemoryTestStream stream;
  Ref<IHtmlWriter> writer = createWriter();
  ASSERT_EQ(writer->beginDocument(&stream, kEncodingUtf8), kResultOk);
  writer->startElement(makeString(u"html").get());
  writer->writeTitle(makeString(u"T").get());
  // A null name closes the innermost open element without a name check; here that is html.
  writer->endElement(nullptr);
  EXPECT_EQ(writer->endDocument(), kResultOk);
  EXPECT_EQ(stream.bytes,
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<title>T</title>\n</head>\n</html>\n");
}

TEST(HtmlWriterDocument, OnlyTheHtmlClassIsMade) {
  // A class the factory does not know gives null, not an object that fails later.
  EXPECT_EQ(QELCreateTextWriter(makeUID(0x42DD4092, 0xAC3B, 0x4FF5, 0x9C8B, 0x205C6EBCF419)), nullptr);
  Ref<IUnknown> created(QELCreateTextWriter(kHtmlWriterClassUID));
  ASSERT_TRUE(created);
  void* writer = nullptr;
  EXPECT_EQ(created->queryInterface(IHtmlWriter::iid, &writer), kResultOk);
  // queryInterface hands out a counted reference through a plain pointer, so it has to be given
  // back by hand.
  static_cast<IHtmlWriter*>(writer)->release();
}

// One record and the markup expected from it. As an empty markup marks a refusal, a record that is
// accepted but writes nothing cannot be expressed here.
struct MarkupCase {
  const char* name;
  int32_t kind;
  std::u16string text;
  int32_t plainText;
  int32_t level;
  std::string markup;  // empty: refused
};

TEST_F(OpenDocument, MarkupOfElementRecords) {
  // The rows fix the limits of each rule: a tab stays while U+0001 and U+0085 become U+FFFD (EF BF
  // BD), a line break ignores its text, and heading levels 1 and 6 pass while 0 and 7 are refused.
  const std::vector<MarkupCase> cases = {
      {"plain text is escaped", HtmlElementKind::kText, u"a<b> & \"c\" 'd'", 1, 0,
       "a&lt;b&gt; &amp; &quot;c&quot; &#39;d&#39;"},
      {"markup is taken as it is", HtmlElementKind::kText, u"x<br>y", 0, 0, "x<br>y"},
      {"controls become replacement characters", HtmlElementKind::kText, u"a\u0001\tb\u0085", 1, 0,
       "a\xEF\xBF\xBD\tb\xEF\xBF\xBD"},
      {"unpaired surrogate", HtmlElementKind::kText, std::u16string(1, char16_t(0xD800)), 1, 0, "\xEF\xBF\xBD"},
      {"non-ASCII as UTF-8", HtmlElementKind::kText, u"\u00E9\U0001F3B8", 1, 0, "\xC3\xA9\xF0\x9F\x8E\xB8"},
      {"line break", HtmlElementKind::kLineBreak, u"ignored", 0, 0, "<br>"},
      {"heading level 1", HtmlElementKind::kHeading, u"A & B", 1, 1, "<h1>A &amp; B</h1>\n"},
      {"heading level 6", HtmlElementKind::kHeading, u"x", 1, 6, "<h6>x</h6>\n"},
      {"heading level 0", HtmlElementKind::kHeading, u"x", 1, 0, ""},
      {"heading level 7", HtmlElementKind::kHeading, u"x", 1, 7, ""},
      {"unknown kind", 5, u"x", 1, 0, ""},
      {"table without a table", HtmlElementKind::kTable, u"", 0, 0, ""},
  };
  // All cases share one content, so a refused record that left something behind would show in the
  // final comparison.
  Ref<IHtmlContent> content(writer->openContent());
  ASSERT_TRUE(content);
  for (const MarkupCase& c : cases) {
    Ref<IStringObject> text = makeString(c.text);
    const HtmlElement record = element(c.kind, text.get(), c.plainText, c.level);
    // createMarkup returns the text without adding it to the content; appendElement then has to
    // agree with it on both the markup and the refusal.
    Ref<IStringObject> markup(content->createMarkup(record));
    if (c.markup.empty()) {
      EXPECT_FALSE(markup) << c.name;
      EXPECT_EQ(content->appendElement(record), kResultFailed) << c.name;
    } else {
      EXPECT_EQ(utf8(markup.get()), c.markup) << c.name;
      EXPECT_EQ(content->appendElement(record), kResultOk) << c.name;
    }
  }
  EXPECT_EQ(writer->closeContent(content.get(), 0), kResultOk);
  std::string all;
  // Refused cases add an empty string here, so the sum is the markup of the accepted records in
  // order.
  for (const MarkupCase& c : cases) {
    all += c.markup;
  }
  EXPECT_EQ(stream.bytes, all) << "refused elements leave the content as it was";
}

TEST_F(OpenDocument, TableWithJoinedMarkupInItsCells) {
  // The lambda captures nothing, as contentMarkup takes a plain function pointer; whatever it
  // needs is made inside. An ASSERT in it leaves only the lambda, and the content is still closed.
  const std::string markup = contentMarkup([](IHtmlContent& content) {
    Ref<IHtmlTable> table(content.createTable(2, 2));
    ASSERT_TRUE(table);
    Ref<IStringObject> name = makeString(u"Copy & Paste");
    EXPECT_EQ(table->setCell(0, 0, element(HtmlElementKind::kText, name.get(), 1)), kResultOk);
    // A cell of key texts joined by line breaks, as the shortcut list builds it.
    Ref<IStringObject> lineBreak(content.createMarkup(element(HtmlElementKind::kLineBreak, nullptr, 0)));
    Ref<IStringObject> joined = makeString(u"Ctrl+C" + textOf(lineBreak.get()) + u"Ctrl+&lt;");
    // The joined text is already markup, so plainText is 0. With 1 the "<br>" would come out as
    // "&lt;br&gt;" and "&lt;" as "&amp;lt;".
    EXPECT_EQ(table->setCell(0, 1, element(HtmlElementKind::kText, joined.get(), 0)), kResultOk);
    // Setting a cell again replaces it, so only "Cut" is written. Both strings are temporaries
    // that end with their statement, so the table has to copy or retain what it needs during
    // setCell.
    EXPECT_EQ(table->setCell(1, 0, element(HtmlElementKind::kText, makeString(u"old").get(), 1)), kResultOk);
    EXPECT_EQ(table->setCell(1, 0, element(HtmlElementKind::kText, makeString(u"Cut").get(), 1)), kResultOk);
    // Indexes count from zero, so in a 2 by 2 table row 2 and column 2 are already outside.
    EXPECT_EQ(table->setCell(2, 0, element(HtmlElementKind::kText, name.get(), 1)), kResultFailed);
    EXPECT_EQ(table->setCell(0, 2, element(HtmlElementKind::kText, name.get(), 1)), kResultFailed);
    EXPECT_EQ(table->setCell(-1, 0, element(HtmlElementKind::kText, name.get(), 1)), kResultFailed);
    // An unknown kind must leave the cell as it was: the output still shows "Copy &amp; Paste" at
    // 0, 0.
    EXPECT_EQ(table->setCell(0, 0, element(9, name.get(), 1)), kResultFailed);
    EXPECT_EQ(content.appendElement(element(HtmlElementKind::kTable, nullptr, 0, 0, table.get())), kResultOk);
  });
  // Cell 1, 1 was never set and still gets an empty td, so each row has the full number of
  // columns.
  EXPECT_EQ(markup,
            "<table>\n"
            "<tr><td>Copy &amp; Paste</td><td>Ctrl+C<br>Ctrl+&lt;</td></tr>\n"
            "<tr><td>Cut</td><td></td></tr>\n"
            "</table>\n");
}

TEST_F(OpenDocument, TableSizes) {
  Ref<IHtmlContent> content(writer->openContent());
  EXPECT_TRUE(Ref<IHtmlTable>(content->createTable(0, 2))) << "a category without commands";
  EXPECT_FALSE(Ref<IHtmlTable>(content->createTable(-1, 2)));
  // Rows may be zero, columns may not.
  EXPECT_FALSE(Ref<IHtmlTable>(content->createTable(1, 0)));
  EXPECT_FALSE(Ref<IHtmlTable>(content->createTable(100001, 1)));
  // 2 * 0x40000000 is 2147483648, one more than a 32-bit int can hold, so the size check must not
  // rely on that product in int.
  EXPECT_FALSE(Ref<IHtmlTable>(content->createTable(2, 0x40000000)));
  // 50000 rows of 2 columns make 100000 cells and pass; the 100001 cells above do not.
  EXPECT_TRUE(Ref<IHtmlTable>(content->createTable(50000, 2)));
  writer->closeContent(content.get(), 0);
}

// A table the library did not make must not be read as one of its own.
class ForeignTable final : public IHtmlTable {
 public:
  // Answers only for kIUnknownUID and sets the result to null for any other interface, so a query
  // for something particular to the library's own tables fails.
  tresult queryInterface(const UID& requested, void** obj) override {
    *obj = requested == kIUnknownUID ? this : nullptr;
    return *obj != nullptr ? kResultOk : kNoInterface;
  }
  // The object lives on the test's stack, so the count is a constant and release never destroys
  // it.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  tresult setCell(int, int, const HtmlElement&) override { return kResultOk; }
};

TEST_F(OpenDocument, ForeignTableIsRefused) {
  ForeignTable foreign;
  Ref<IHtmlContent> content(writer->openContent());
  EXPECT_EQ(content->appendElement(element(HtmlElementKind::kTable, nullptr, 0, 0, &foreign)), kResultFailed);
  writer->closeContent(content.get(), 0);
}

TEST_F(OpenDocument, ContentRules) {
  Ref<IHtmlContent> content(writer->openContent());
  ASSERT_TRUE(content);
  EXPECT_FALSE(Ref<IHtmlContent>(writer->openContent())) << "one content at a time";
  EXPECT_EQ(writer->startElement(makeString(u"p").get()), kResultFailed) << "elements wait for the content";
  EXPECT_EQ(writer->endElement(nullptr), kResultFailed);
  EXPECT_EQ(writer->endDocument(), kResultFailed);
  // A refused second argument must not close the content, or the close with 0 below would fail.
  EXPECT_EQ(writer->closeContent(content.get(), 1), kResultFailed);
  EXPECT_EQ(writer->closeContent(nullptr, 0), kResultFailed);
  EXPECT_EQ(writer->closeContent(content.get(), 0), kResultOk);
  EXPECT_EQ(writer->closeContent(content.get(), 0), kResultFailed) << "closed once";

  // Content of another writer is not this writer's to close.
  MemoryTestStream otherStream;
  Ref<IHtmlWriter> other = createWriter();
  other->beginDocument(&otherStream, kEncodingUtf8);
  other->startElement(html.get());
  Ref<IHtmlContent> otherContent(other->openContent());
  EXPECT_EQ(writer->closeContent(otherContent.get(), 0), kResultFailed);

  // Ending both elements and the document shows that none of the refusals above disturbed the
  // writer's state.
  EXPECT_EQ(writer->endElement(body.get()), kResultOk);
  EXPECT_EQ(writer->endElement(html.get()), kResultOk);
  EXPECT_EQ(writer->endDocument(), kResultOk);
}

TEST(HtmlWriterOrder, RefusedCalls) {
  MemoryTestStream stream;
  Ref<IHtmlWriter> writer = createWriter();
  Ref<IStringObject> html = makeString(u"html");
  EXPECT_EQ(writer->setFormatOptions(1), kResultFailed);
  EXPECT_EQ(writer->startElement(html.get()), kResultFailed) << "no document";
  EXPECT_EQ(writer->endDocument(), kResultFailed);
  EXPECT_EQ(writer->beginDocument(nullptr, kEncodingUtf8), kResultFailed);
  EXPECT_EQ(writer->beginDocument(&stream, kEncodingUtf16LE), kResultFailed);
  // A refused beginDocument must not keep a reference to the stream.
  EXPECT_EQ(stream.references, 0);

  ASSERT_EQ(writer->beginDocument(&stream, kEncodingUtf8), kResultOk);
  EXPECT_EQ(writer->beginDocument(&stream, kEncodingUtf8), kResultFailed) << "one document at a time";
  EXPECT_FALSE(Ref<IHtmlContent>(writer->openContent())) << "content needs an open element";
  EXPECT_EQ(writer->writeTitle(makeString(u"t").get()), kResultFailed) << "the head needs an open element";
  // Refused are an empty name, a leading digit, a space, a ">", a non-ASCII letter and a quote.
  // Had one been accepted, it would still be open at the last endDocument and make that fail.
  for (std::u16string_view name : {u"", u"1a", u"a b", u"a>", u"h\u00E9", u"x\"onload"}) {
    EXPECT_EQ(writer->startElement(makeString(name).get()), kResultFailed);
  }
  // Style text goes out unescaped, so an end tag inside it would close the style element early and
  // turn the rest into markup.
  EXPECT_EQ(writer->setStyleSheet(makeString(u"p{}</style><script>").get()), kResultFailed);
  ASSERT_EQ(writer->startElement(html.get()), kResultOk);
  EXPECT_EQ(writer->endElement(makeString(u"body").get()), kResultFailed) << "names must match";
  EXPECT_EQ(writer->writeTitle(makeString(u"t").get()), kResultOk);
  EXPECT_EQ(writer->writeTitle(makeString(u"t").get()), kResultFailed) << "one head";
  EXPECT_EQ(writer->setStyleSheet(makeString(u"p{}").get()), kResultFailed) << "the head is written";
  EXPECT_EQ(writer->endDocument(), kResultFailed) << "html is open";
  EXPECT_EQ(writer->endElement(html.get()), kResultOk);
  EXPECT_EQ(writer->endElement(html.get()), kResultFailed) << "nothing open";
  EXPECT_EQ(writer->endDocument(), kResultOk);
  EXPECT_EQ(stream.references, 0);
}

TEST(HtmlWriterOrder, FailedWriteFailsTheEnd) {
  MemoryTestStream stream;
  // The doctype line takes 16 bytes and "<html>" with its line break 7, so 23 of the 30 are used
  // and the head no longer fits.
  stream.writeLimit = 30;
  Ref<IHtmlWriter> writer = createWriter();
  ASSERT_EQ(writer->beginDocument(&stream, kEncodingUtf8), kResultOk);
  Ref<IStringObject> html = makeString(u"html");
  EXPECT_EQ(writer->startElement(html.get()), kResultOk);
  EXPECT_EQ(writer->writeTitle(makeString(u"a title too long for the stream").get()), kResultFailed);
  // The failure sticks: once a write has failed, ending the element and the document fail too, so
  // a caller that checks only endDocument still learns of it.
  EXPECT_EQ(writer->endElement(html.get()), kResultFailed);
  EXPECT_EQ(writer->endDocument(), kResultFailed);
  EXPECT_EQ(stream.references, 0) << "a broken document is given up";
  EXPECT_EQ(writer->beginDocument(&stream, kEncodingUtf8), kResultFailed) << "the stream is still full";
}

TEST(HtmlWriterOrder, WriterReleasedWithOpenContentLetsAllGo) {
  MemoryTestStream stream;
  // A plain pointer, so that the test alone decides when its reference goes and can read the
  // count.
  IHtmlContent* content = nullptr;
  {
    Ref<IHtmlWriter> writer = createWriter();
    writer->beginDocument(&stream, kEncodingUtf8);
    writer->startElement(makeString(u"html").get());
    content = writer->openContent();
    ASSERT_NE(content, nullptr);
    content->retain();
    // release answers the count that remains: retain raises it to 3, release brings it back to 2.
    EXPECT_EQ(content->release(), 2u) << "the caller's and the writer's";
  }
  content->retain();
  EXPECT_EQ(content->release(), 1u) << "only the caller's is left";
  // Gives back the reference openContent handed out, which was the last one.
  content->release();
  EXPECT_EQ(stream.references, 0);
}

}  // namespace
}  // namespace QEL::Testing
