// TextResource: the bytes it stores for each encoding and mark setting, and
// the text it loads back with CR LF between lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/storage/memorystreamobject.h"
#include "foundation/files/textresource.h"
#include "foundation/urls/urlfiletype.h"
#include "foundation/tests/foundationtesting.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using FoundationTesting::bytesOf;
using FoundationTesting::streamOf;
using UrlTesting::textOf;
using UrlTesting::utf8;

// One row of the load test: bytes is the stored file and text is what getText must return with
// noFinalLineEnd set as given. The name is printed with a failed check so the row can be found.
struct LoadCase {
  const char* name;
  std::string bytes;
  bool noFinalLineEnd;
  std::string text;
};

TEST(TextResourceLoad, LinesJoinedWithCrLf) {
  // The flag alone decides how the last line ends: "a\nb\nc" gains a final CR LF when it is false,
  // and "\n\n" is two empty lines, of which the second adds nothing when it is true. The UTF-16
  // row leaves the resource at its UTF-8 default, so the mark has to win over the set encoding.
  // Its length of 8 is given because the zero bytes would otherwise end the string.
  const std::vector<LoadCase> cases = {
      {"three lines", "a\nb\nc", true, "a\r\nb\r\nc"},
      {"three lines with final end", "a\nb\nc", false, "a\r\nb\r\nc\r\n"},
      {"final end in the file is dropped", "a\rb\r\nc\r\n", true, "a\r\nb\r\nc"},
      {"final end in the file kept", "a\rb\r\nc\r\n", false, "a\r\nb\r\nc\r\n"},
      {"empty lines", "\n\n", true, "\r\n"},
      {"empty file", "", false, ""},
      {"UTF-16 by its mark", std::string("\xFF\xFE" "a\0\n\0b\0", 8), true, "a\r\nb"},
  };
  for (const LoadCase& c : cases) {
    auto* resource = new TextResource;
    // A load replaces the text, so a version that appended to what was there would fail here.
    resource->setText(utf8("old text"));
    resource->setNoFinalLineEnd(c.noFinalLineEnd);
    MemoryStreamObject* stream = streamOf(c.bytes);
    EXPECT_TRUE(resource->load(*stream->asByteStream())) << c.name;
    EXPECT_EQ(textOf(resource->getText()), c.text) << c.name;
    stream->release();
    resource->release();
  }
}

// One row of the save test: the two settings and the exact bytes they must produce from the one
// text used below.
struct SaveCase {
  const char* name;
  uint32_t encoding;
  bool writeByteOrderMark;
  std::string bytes;
};

TEST(TextResourceSave, EncodingAndByteOrderMark) {
  // The same four characters take 5 bytes in UTF-8 and 8 in UTF-16, and a mark adds 3 or 2. The
  // UTF-16 BE row passes false and still expects its mark, because save makes the mark optional
  // only for UTF-8 and UTF-16 LE.
  const std::vector<SaveCase> cases = {
      {"UTF-8 plain", kEncodingUtf8, false, "\xC3\xA9\r\nx"},
      {"UTF-8 with mark", kEncodingUtf8, true, "\xEF\xBB\xBF\xC3\xA9\r\nx"},
      {"UTF-16 LE plain", kEncodingUtf16LE, false, std::string("\xE9\0\r\0\n\0x\0", 8)},
      {"UTF-16 LE with mark", kEncodingUtf16LE, true, std::string("\xFF\xFE\xE9\0\r\0\n\0x\0", 10)},
      {"UTF-16 BE always marked", kEncodingUtf16BE, false, std::string("\xFE\xFF\0\xE9\0\r\0\n\0x", 10)},
      {"ASCII has no mark to write", kEncodingAscii, false, "?\r\nx"},
  };
  for (const SaveCase& c : cases) {
    auto* resource = new TextResource;
    // The first character takes two bytes in UTF-8, one unit in UTF-16 and has no ASCII form,
    // which is why the ASCII row expects "?".
    resource->setText(utf8("\xC3\xA9\r\nx"));
    resource->setEncoding(c.encoding);
    resource->setWriteByteOrderMark(c.writeByteOrderMark);
    MemoryStreamObject* stream = MemoryStreamObject::create();
    EXPECT_TRUE(resource->save(*stream->asByteStream())) << c.name;
    EXPECT_EQ(bytesOf(*stream), c.bytes) << c.name;
    stream->release();
    resource->release();
  }
}

TEST(TextResourceSave, SavedTextLoadsBackInEveryEncoding) {
  for (uint32_t encoding : {kEncodingUtf8, kEncodingUtf16LE, kEncodingUtf16BE}) {
    auto* saved = new TextResource;
    saved->setEncoding(encoding);
    // The text holds a character that needs four UTF-8 bytes or a UTF-16 surrogate pair, an empty
    // line, and a last line without an end. That last part matches the default of noFinalLineEnd;
    // with false the loaded text would be one CR LF longer.
    saved->setText(utf8("line \xF0\x9F\x8E\xB8\r\n\r\nlast"));
    MemoryStreamObject* stream = MemoryStreamObject::create();
    ASSERT_TRUE(saved->save(*stream->asByteStream()));
    // Saving leaves the stream positioned after the written bytes, so it is rewound before load
    // reads from it.
    stream->seek(0, IByteStream::kSeekSet);
    auto* loaded = new TextResource;
    // UTF-16 LE is saved here without a mark, so the loader must be told the encoding or it would
    // read the bytes as UTF-8.
    loaded->setEncoding(encoding);
    ASSERT_TRUE(loaded->load(*stream->asByteStream()));
    EXPECT_EQ(textOf(loaded->getText()), textOf(saved->getText())) << encoding;
    stream->release();
    saved->release();
    loaded->release();
  }
}

TEST(TextResourceStorage, UnknownEncodingFailsBothWays) {
  auto* resource = new TextResource;
  resource->setEncoding(fourCC("XXXX"));
  resource->setText(utf8("kept"));
  MemoryStreamObject* stream = streamOf("text");
  EXPECT_FALSE(resource->load(*stream->asByteStream()));
  EXPECT_TRUE(resource->getText().isEmpty()) << "load starts from an empty text";
  // The failed load emptied the text, so it is set again: the zero length below then shows that
  // save wrote nothing, not that it had nothing to write.
  resource->setText(utf8("kept"));
  MemoryStreamObject* out = MemoryStreamObject::create();
  EXPECT_FALSE(resource->save(*out->asByteStream()));
  EXPECT_EQ(out->getLength(), 0);
  out->release();
  stream->release();
  resource->release();
}

TEST(TextResourceStorage, DefaultsFormatAndClone) {
  auto* resource = new TextResource;
  EXPECT_EQ(resource->getEncoding(), kEncodingUtf8);
  EXPECT_FALSE(resource->getWriteByteOrderMark());
  EXPECT_TRUE(resource->getNoFinalLineEnd());
  EXPECT_TRUE(resource->getText().isEmpty());

  FileType format;
  ASSERT_TRUE(resource->getFormat(format));
  EXPECT_EQ(textOf(format.extension), "txt");

  // Each of the four fields gets a value other than its default, so a copy constructor that forgot
  // one would be noticed.
  resource->setText(utf8("text"));
  resource->setEncoding(kEncodingUtf16BE);
  resource->setWriteByteOrderMark(true);
  resource->setNoFinalLineEnd(false);
  auto* copy = static_cast<TextResource*>(resource->clone());
  EXPECT_EQ(textOf(copy->getText()), "text");
  EXPECT_EQ(copy->getEncoding(), kEncodingUtf16BE);
  EXPECT_TRUE(copy->getWriteByteOrderMark());
  EXPECT_FALSE(copy->getNoFinalLineEnd());
  EXPECT_TRUE(copy->canCast(StorableObject::metaClass));
  copy->release();
  resource->release();
}

TEST(TextResourceStorage, FileRoundTrip) {
  UrlTesting::TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  Url file = folder.url();
  file.descend(utf8("notes.txt"), IUrlBase::kFile);
  auto* saved = new TextResource;
  saved->setText(utf8("one\r\ntwo"));
  // The loaded text is compared without a mark, so this also checks that the reader consumes the
  // mark and does not pass it on as a character.
  saved->setWriteByteOrderMark(true);
  ASSERT_TRUE(saved->saveToFile(file));
  auto* loaded = new TextResource;
  ASSERT_TRUE(loaded->loadFromFile(file));
  EXPECT_EQ(textOf(loaded->getText()), "one\r\ntwo");
  saved->release();
  loaded->release();
}

}  // namespace
}  // namespace QEL
