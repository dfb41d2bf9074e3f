// TextFile: whole files read into a String, and the script face that reads
// and writes lines through a streamer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/storage/memorystreamobject.h"
#include "foundation/messaging/message.h"
#include "foundation/files/textfile.h"
#include "foundation/tests/foundationtesting.h"
#include "qel/textstream.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using FoundationTesting::bytesOf;
using FoundationTesting::streamOf;
using UrlTesting::textOf;
using UrlTesting::utf8;

struct ReadCase {
  const char* name;
  std::string bytes;
  const char* lineEnd;
  std::string text;
};

TEST(TextFileReadString, EveryLineFollowedByTheLineEnd) {
  // CR, LF and CR LF each end one line, so "a\rb\nc\r\nd" gives four. The last line gets the line
  // end even if the file had none, but an empty file has no line and stays empty. The UTF-16 bytes
  // contain zeros and need their length: 2 for the mark and 4 times 2 for the characters make 10.
  // The literal is split because the "a" would otherwise be read as part of the hex escape.
  const std::vector<ReadCase> cases = {
      {"empty file", "", "\n", ""},
      {"CR LF lines", "one\r\ntwo\r\n", "\n", "one\ntwo\n"},
      {"last line without end still gets one", "one\r\ntwo", "\r\n", "one\r\ntwo\r\n"},
      {"mixed ends", "a\rb\nc\r\nd", "|", "a|b|c|d|"},
      {"empty line end joins", "a\r\nb", "", "ab"},
      {"UTF-8 mark", "\xEF\xBB\xBF\xC3\xA9\r\n", "\n", "\xC3\xA9\n"},
      {"UTF-16 LE mark", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), "\n", "a\nb\n"},
  };
  for (const ReadCase& c : cases) {
    MemoryStreamObject* stream = streamOf(c.bytes);
    EXPECT_EQ(textOf(TextFile::readString(*stream, utf8(c.lineEnd))), c.text) << c.name;
    stream->release();
  }
}

TEST(TextFileLoadString, ReadsAFileAndGivesEmptyForOneThatCannotBeOpened) {
  UrlTesting::TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  folder.write("notice.txt", "Line 1\r\nLine 2\r\n");
  Url file = folder.url();
  // The base is the folder's Url, extended by one file name. The expected text also shows that CR
  // LF was replaced by the given line end.
  file.descend(utf8("notice.txt"), IUrlBase::kFile);
  EXPECT_EQ(textOf(TextFile::loadString(file, utf8("\n"))), "Line 1\nLine 2\n");

  Url missing = folder.url();
  missing.descend(utf8("missing.txt"), IUrlBase::kFile);
  // An empty string stands for a file that cannot be opened, which is also what an empty file
  // gives, so a caller cannot tell the two apart.
  EXPECT_TRUE(TextFile::loadString(missing, utf8("\n")).isEmpty());
  EXPECT_TRUE(TextFile::loadString(folder.url(), utf8("\n")).isEmpty()) << "a folder is no text";
}

// The message comes with one reference, which invoke takes over and releases. It must therefore
// not be used again after the call.
Message* call(const char* method) { return new Message(method); }
Message* call(const char* method, const Variant& argument) { return new Message(method, argument); }

// Runs the script method; result gets what it answered.
bool invoke(TextFile& file, Message* message, Variant& result) {
  // The answer is kept until the message is released. It only says whether the name is known; what
  // the method did is in result.
  const bool handled = file.invokeMethod(result, *message->asMessage());
  message->release();
  return handled;
}

int64_t endOfStream(const TextFile& file) {
  Variant value;
  // A non-fatal check is used because a fatal one cannot stand in a function that returns a value.
  EXPECT_TRUE(file.getProperty(value, "endOfStream"));
  EXPECT_EQ(value.valueType(), VariantRecord::kInt);
  return value.intValue;
}

TextFile* fileOver(MemoryStreamObject* stream, int32_t mode) {
  // The streamer holds the stream and the file holds the streamer. Once the local reference is
  // given up, the file alone keeps the streamer alive, so a stream used this way has a count of 2:
  // the test's and the streamer's.
  ITextStreamer* streamer = QELCreateTextStreamer(stream, TextStreamerOptions{kEncodingUtf8, mode, 0});
  auto* file = new TextFile(streamer, Url(utf8("file:///tmp/script.txt")));
  streamer->release();
  return file;
}

std::string textResult(const Variant& result) {
  String text;
  // Goes through the variant's own conversion instead of reading a string field, so it does not
  // depend on the type of the result.
  result.toString(text);
  return textOf(text);
}

TEST(TextFileScript, ReadsLinesUntilTheEnd) {
  MemoryStreamObject* stream = streamOf("first\r\n\r\nthird");
  TextFile* file = fileOver(stream, TextStreamerOptions::kRead);
  std::vector<std::string> lines;
  // An empty line and the end both read as "", so the loop has to ask endOfStream. The text has an
  // empty line in its middle and no line end after the last, and all three lines must arrive.
  while (endOfStream(*file) == 0) {
    Variant result;
    ASSERT_TRUE(invoke(*file, call("readLine"), result));
    ASSERT_EQ(result.valueType(), VariantRecord::kString);
    lines.push_back(textResult(result));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "", "third"}));
  Variant result;
  ASSERT_TRUE(invoke(*file, call("readLine"), result));
  EXPECT_EQ(textResult(result), "") << "past the end";
  // The path comes without the leading slash of the Url's text.
  EXPECT_EQ(textOf(file->getUrl().getPath()), "tmp/script.txt");
  file->release();
  stream->release();
}

TEST(TextFileScript, WritesArgumentsAsText) {
  MemoryStreamObject* stream = MemoryStreamObject::create();
  TextFile* file = fileOver(stream, TextStreamerOptions::kWrite);
  Variant result;
  // The temporary Variant lives until the end of the statement, which covers both the building of
  // the message and the call.
  ASSERT_TRUE(invoke(*file, call("writeLine", Variant().setString(utf8("caf\xC3\xA9"))), result));
  EXPECT_EQ(result.intValue, 1);
  ASSERT_TRUE(invoke(*file, call("writeString", Variant().setInt(42)), result));
  EXPECT_EQ(result.intValue, 1);
  ASSERT_TRUE(invoke(*file, call("writeLine", Variant().setFloat(2.5)), result));
  ASSERT_TRUE(invoke(*file, call("writeLine"), result)) << "no argument writes an empty line";
  // writeLine adds CR LF and writeString adds nothing, so 42 and 2.5 share the line "422.5". The
  // line end after it belongs to 2.5, and the last one is the empty line.
  EXPECT_EQ(bytesOf(*stream), "caf\xC3\xA9\r\n422.5\r\n\r\n");
  EXPECT_EQ(endOfStream(*file), 1) << "a writing streamer has nothing to read";
  file->release();
  stream->release();
}

TEST(TextFileScript, CloseLetsTheStreamerGo) {
  MemoryStreamObject* stream = MemoryStreamObject::create();
  TextFile* file = fileOver(stream, TextStreamerOptions::kWrite);
  EXPECT_EQ(stream->getRetainCount(), 2u);
  Variant result;
  ASSERT_TRUE(invoke(*file, call("close"), result));
  // Closing drops the streamer, which in turn gives back its reference to the stream, while the
  // file object itself lives on.
  EXPECT_EQ(stream->getRetainCount(), 1u);
  // After closing, the method is still handled but answers 0, and the stream's length shows that
  // nothing was written.
  ASSERT_TRUE(invoke(*file, call("writeLine", Variant().setInt(1)), result));
  EXPECT_EQ(result.valueType(), VariantRecord::kInt);
  EXPECT_EQ(result.intValue, 0);
  EXPECT_EQ(stream->getLength(), 0);
  EXPECT_EQ(endOfStream(*file), 1);
  file->release();
  stream->release();
}

TEST(TextFileScript, WithoutStreamerNothingHappens) {
  // A file made without a streamer behaves like a closed one: at its end, with nothing to read or
  // write.
  auto* file = new TextFile;
  EXPECT_EQ(endOfStream(*file), 1);
  Variant result;
  ASSERT_TRUE(invoke(*file, call("readLine"), result));
  // readLine keeps its result type even here: an empty string, not the integer 0 that the writing
  // methods give.
  EXPECT_EQ(result.valueType(), VariantRecord::kString);
  EXPECT_EQ(textResult(result), "");
  for (const char* method : {"writeLine", "writeString"}) {
    ASSERT_TRUE(invoke(*file, call(method, Variant().setInt(1)), result));
    EXPECT_EQ(result.valueType(), VariantRecord::kInt);
    EXPECT_EQ(result.intValue, 0) << method;
  }
  // Closing with nothing open is handled like any other call.
  ASSERT_TRUE(invoke(*file, call("close"), result));
  EXPECT_TRUE(file->getUrl().isEmpty());
  file->release();
}

TEST(TextFileScript, OtherNamesFailAndTheMethodTableListsFour) {
  auto* file = new TextFile;
  Variant result;
  // An unknown method gives false, which sets it apart from a known method that could do nothing.
  EXPECT_FALSE(invoke(*file, call("readAll"), result));
  Variant value;
  EXPECT_FALSE(file->getProperty(value, "length"));
  EXPECT_FALSE(file->setProperty("endOfStream", Variant().setInt(0))) << "read-only";
  file->release();

  std::vector<std::string> names;
  // The table ends with a row whose name is null; the first check covers a class that has no table
  // at all. The order of the rows is part of what is compared.
  for (const MethodRow* row = TextFile::metaClass.getMethodTable(); row != nullptr && row->name != nullptr; ++row) {
    names.push_back(row->name);
    EXPECT_EQ(row->arguments, nullptr);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"readLine", "writeLine", "writeString", "close"}));
  EXPECT_STREQ(TextFile::metaClass.getParentClass()->getClassName(), "Object");
}

TEST(TextFileScript, CloneSharesTheStreamer) {
  MemoryStreamObject* stream = streamOf("a\nb\n");
  TextFile* file = fileOver(stream, TextStreamerOptions::kRead);
  // clone returns an Object, so the cast relies on the copy having the same class as the file.
  auto* copy = static_cast<TextFile*>(file->clone());
  // The reading position belongs to the shared streamer: the first line read through the file is
  // gone for the copy, which gets the second.
  EXPECT_EQ(textOf(file->readLine()), "a");
  EXPECT_EQ(textOf(copy->readLine()), "b") << "both read from the one streamer";
  EXPECT_EQ(textOf(copy->getUrl().getPath()), "tmp/script.txt");
  file->release();
  // The two references are the test's and the streamer's. The streamer lives until the copy, its
  // last holder, is released.
  EXPECT_EQ(stream->getRetainCount(), 2u) << "the copy still holds the streamer";
  copy->release();
  EXPECT_EQ(stream->getRetainCount(), 1u);
  stream->release();
}

}  // namespace
}  // namespace QEL
