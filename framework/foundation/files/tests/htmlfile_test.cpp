// writeHtmlFile: the exported file with its fixed style sheet, and the Urls
// it refuses without touching the file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/htmlfile.h"
#include "qel/textstream.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using UrlTesting::textOf;
using UrlTesting::utf8;

// Exports a small page to a temporary folder and compares the written file with the expected text.
// A fake content provider stands in for the caller: writeHtmlFile hands it a content object, the
// title and the data, and it adds a heading and a table while recording what it received. Refused
// exports are checked from both sides, by the old file contents and by the provider's call count,
// which must stay at zero.
const char kStyleSheet[] =
    "body { color: #313131; font: 8pt \"Lucida Grande\", Lucida, Verdana, sans-serif; }"
    "td { font: 8pt \"Lucida Grande\", Lucida, Verdana, sans-serif; width: 200px; vertical-align: top; "
    "border-bottom: 1px solid #e9ebeb; }"
    "h2 { font: bold 10pt \"Lucida Grande\", Lucida, Verdana, sans-serif; margin-bottom: 4; }";

// Binary mode keeps line endings as written, so the comparison is exact. A file that cannot be
// opened gives an empty string.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes a heading with the title and a one-row table, as the shortcut
// list does, and remembers what it was handed.
class ShortcutContent final : public IHtmlFileContent {
 public:
  // Records its arguments before it asks for the content interface, so the counters are right even
  // if that query fails and nothing is written.
  void writeHtmlContent(StringObjectPair& content, const String& title, const Variant& data) override {
    ++calls;
    seenTitle = textOf(title);
    seenData = data.intValue;
    pairStringWasEmpty = content.string.isEmpty();
    IHtmlContent* html = nullptr;
    if (queryInterfaceOf(content.object, &html) != kResultOk) {
      return;
    }
    HtmlElement heading;
    heading.kind = HtmlElementKind::kHeading;
    heading.text = title.object();
    heading.plainText = 1;
    heading.level = 1;
    html->appendElement(heading);
    IHtmlTable* table = html->createTable(1, 2);
    // Kept in a local variable because the cell takes only its object, which thus lives until the
    // table has been filled and appended. The angle brackets check that plain text is escaped.
    const String name = utf8("Save <all>");
    HtmlElement cell;
    cell.text = name.object();
    cell.plainText = 1;
    // The second of the two columns is left unset and has to come out as an empty cell, not be
    // dropped.
    table->setCell(0, 0, cell);
    HtmlElement tableElement;
    tableElement.kind = HtmlElementKind::kTable;
    tableElement.table = table;
    html->appendElement(tableElement);
    // Gives back the reference from createTable, which has to wait until the table has been
    // appended.
    table->release();
    html->release();
  }

  int calls = 0;
  std::string seenTitle;
  int64_t seenData = 0;
  bool pairStringWasEmpty = false;
};

class HtmlExport : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

  Url fileUrl(const char* name) const {
    Url url = folder.url();
    url.descend(utf8(name), IUrlBase::kFile);
    return url;
  }

  UrlTesting::TemporaryFolder folder;
  ShortcutContent content;
  // An arbitrary number that must reach the content provider unchanged.
  Variant data = Variant().setInt(77);
};

TEST_F(HtmlExport, WritesTheFixedStyleSheetAroundTheCallersContent) {
  // Adjacent literals join without a separator, so a space or line break slipped in between the
  // pieces would change this length.
  ASSERT_EQ(std::string(kStyleSheet).size(), 297u);
  EXPECT_TRUE(writeHtmlFile(fileUrl("keys.html"), utf8("Gearbay Keyboard Shortcuts"), data, content));
  EXPECT_EQ(content.calls, 1);
  EXPECT_EQ(content.seenTitle, "Gearbay Keyboard Shortcuts");
  EXPECT_EQ(content.seenData, 77);
  EXPECT_TRUE(content.pairStringWasEmpty);
  EXPECT_EQ(fileText(folder.path() + "/keys.html"),
            std::string("<!DOCTYPE html>\n"
                        "<html>\n"
                        "<head>\n"
                        "<meta charset=\"UTF-8\">\n"
                        "<title>Gearbay Keyboard Shortcuts</title>\n"
                        "<style>") +
                kStyleSheet +
                "</style>\n"
                "</head>\n"
                "<body>\n"
                "<h1>Gearbay Keyboard Shortcuts</h1>\n"
                "<table>\n"
                "<tr><td>Save &lt;all&gt;</td><td></td></tr>\n"
                "</table>\n"
                "</body>\n"
                "</html>\n");
}

TEST_F(HtmlExport, TitleIsEscapedAndExtensionCaseIgnored) {
  EXPECT_TRUE(writeHtmlFile(fileUrl("KEYS.HTML"), utf8("A & <B>"), data, content));
  // In the head the title is escaped by writeHtmlFile itself. The capital extension is accepted
  // and the file keeps its name as given.
  EXPECT_NE(fileText(folder.path() + "/KEYS.HTML").find("<title>A &amp; &lt;B&gt;</title>"), std::string::npos);
}

TEST_F(HtmlExport, OtherExtensionFailsBeforeTheFileIsOpened) {
  for (const char* name : {"keys.txt", "keys.htm", "keys"}) {
    // The file exists with known contents beforehand, so opening it for writing before the
    // extension check would show up as lost text. Even .htm is refused.
    folder.write(name, "precious content");
    EXPECT_FALSE(writeHtmlFile(fileUrl(name), utf8("Title"), data, content)) << name;
    EXPECT_EQ(fileText(folder.path() + "/" + name), "precious content") << name << " must not be truncated";
  }
  EXPECT_FALSE(folder.exists("keys.html"));
  EXPECT_EQ(content.calls, 0);
}

TEST_F(HtmlExport, FileThatCannotBeCreatedFails) {
  // A plain file takes the place of a folder in the path. The extension is right, so the failure
  // comes from creating the file, and the provider must not have been asked by then.
  folder.write("plain", "a file, not a folder");
  Url inside = fileUrl("plain");
  inside.descend(utf8("keys.html"), IUrlBase::kFile);
  EXPECT_FALSE(writeHtmlFile(inside, utf8("Title"), data, content));
  EXPECT_EQ(content.calls, 0);
}

}  // namespace
}  // namespace QEL
