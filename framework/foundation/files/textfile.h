// TextFile: a script-visible line reader and writer over the text library's
// streamer, and the helpers that read a whole text file into a String.
#pragma once

#include "foundation/object/object.h"
#include "foundation/text/string.h"
#include "foundation/urls/url.h"
#include "qel/textstream.h"

namespace QEL {

// Without a streamer (or once closed) a TextFile reads nothing, writes
// nothing and is at the end of its stream.
class TextFile : public Object {
  QEL_DECLARE_CLASS(TextFile)
 public:
  TextFile() = default;
  // The script host hands over a streamer it opened on url (retained here).
  TextFile(ITextStreamer* textStreamer, const IUrl& location);
  TextFile(const TextFile& other);

  // The whole file, every line followed by lineEnd; the empty String when
  // the file cannot be opened.
  static String loadString(const IUrl& location, const String& lineEnd);
  // The rest of the stream, read as loadString reads a file (a byte-order
  // mark names the encoding, UTF-8 without one).
  static String readString(IByteStream& stream, const String& lineEnd);

  bool isEndOfStream() const;
  // The next line without its line end; empty at the end.
  String readLine();
  bool writeText(const String& text, bool lineEnd);
  // Lets the streamer go.
  void close();
  const Url& getUrl() const { return url; }

  Object* clone() const override { return new TextFile(*this); }

  // Script: the read-only integer property "endOfStream" and the methods
  // "readLine", "writeLine" (text), "writeString" (text) and "close".
  bool getProperty(Variant& value, const MutableCString& name) const override;
  bool setProperty(const MutableCString& name, const Variant& value) override;
  bool invokeMethod(Variant& result, IMessage& call) override;

 protected:
  ~TextFile() override;

 private:
  ITextStreamer* streamer = nullptr;
  Url url;
};

}  // namespace QEL
