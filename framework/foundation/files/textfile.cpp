/*
 * Reads and writes text through one retained streamer, which close and the destructor let go. The
 * member functions test for a null streamer, so they can still be called after close. The static
 * helpers use no such state: loadString opens a stream and passes it to readString, which gathers
 * the lines through a streamer of its own. Scripts reach the same member functions by name through
 * invokeMethod, and the end state through getProperty.
 */
#include "foundation/files/textfile.h"

#include <cstring>

#include "foundation/text/mutablecstring.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/text/variant.h"
#include "qel/filesystem.h"

namespace QEL {

QEL_DEFINE_CLASS(TextFile, Object, nullptr);

namespace {

// These names must match the strings compared in invokeMethod; the row of nulls ends the table.
const MethodRow textFileMethods[] = {
    {"readLine", nullptr, nullptr},
    {"writeLine", nullptr, nullptr},
    {"writeString", nullptr, nullptr},
    {"close", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

[[maybe_unused]] const bool textFileMethodsSet = (TextFile::metaClass.setMethodTable(textFileMethods), true);

// A script argument as a Variant that borrows what it holds: the message
// keeps its own reference for the length of the call.
Variant borrowedArgument(const IMessage& call, int index) {
  // Only the record part is copied, and clearing kShared leaves the copy with no claim on the
  // message's reference.
  Variant argument;
  static_cast<VariantRecord&>(argument) = call.getArg(index);
  argument.type &= static_cast<uint16_t>(~VariantRecord::kShared);
  return argument;
}

}  // namespace

TextFile::TextFile(ITextStreamer* textStreamer, const IUrl& location) : url(location) {
  assignRetained(streamer, textStreamer);
}

// The copy shares the streamer and so its position: a line read through one object is not seen by
// the other. Closing one gives up only its own reference.
TextFile::TextFile(const TextFile& other) : Object(other), url(other.url) {
  assignRetained(streamer, other.streamer);
}

TextFile::~TextFile() { releaseAndClear(streamer); }

String TextFile::loadString(const IUrl& location, const String& lineEnd) {
  IByteStream* stream = QELGetFileSystem()->openStream(location, FileOpenMode::kReadFile, 0);
  if (stream == nullptr) {
    return String();
  }
  String text = readString(*stream, lineEnd);
  stream->release();
  return text;
}

String TextFile::readString(IByteStream& stream, const String& lineEnd) {
  String text;
  ITextStreamer* reader = QELCreateTextStreamer(&stream, TextStreamerOptions{0, TextStreamerOptions::kRead, 0});
  if (reader == nullptr) {
    return text;
  }
  // A null line ends the loop, while an empty line is an object and still adds its lineEnd:
  // "a\n\nb" read with "\n" becomes "a\n\nb\n".
  while (IStringObject* line = reader->readLine()) {
    text.append(String::takeOver(line));
    text.append(lineEnd);
  }
  reader->release();
  return text;
}

bool TextFile::isEndOfStream() const { return streamer == nullptr || streamer->isEndOfStream(); }

String TextFile::readLine() {
  if (streamer == nullptr) {
    return String();
  }
  // An empty line and the end of the stream both come back empty; isEndOfStream tells them apart.
  return String::takeOver(streamer->readLine());
}

bool TextFile::writeText(const String& text, bool lineEnd) {
  return streamer != nullptr && streamer->writeText(text.object(), lineEnd);
}

void TextFile::close() { releaseAndClear(streamer); }

bool TextFile::getProperty(Variant& value, const MutableCString& name) const {
  if (name == "endOfStream") {
    value.setInt(isEndOfStream() ? 1 : 0);
    return true;
  }
  return Object::getProperty(value, name);
}

bool TextFile::setProperty(const MutableCString& name, const Variant& value) {
  if (name == "endOfStream") {
    return false;
  }
  return Object::setProperty(name, value);
}

bool TextFile::invokeMethod(Variant& result, IMessage& call) {
  const char* method = call.getID();
  if (std::strcmp(method, "readLine") == 0) {
    result.setString(readLine());
    return true;
  }
  // The flag picks the method and is then passed on as lineEnd, so the two writing methods share
  // one path.
  const bool line = std::strcmp(method, "writeLine") == 0;
  if (line || std::strcmp(method, "writeString") == 0) {
    String text;
    borrowedArgument(call, 0).toText(text);
    result.setBool(writeText(text, line));
    return true;
  }
  if (std::strcmp(method, "close") == 0) {
    close();
    return true;
  }
  return Object::invokeMethod(result, call);
}

}  // namespace QEL
