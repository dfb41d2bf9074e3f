// writeHtmlFile: an HTML file with the framework's fixed style sheet around
// content that a caller supplies.
#pragma once

#include "foundation/text/string.h"
#include "foundation/text/stringobjectpair.h"
#include "foundation/urls/urlinterface.h"
#include "foundation/text/variant.h"

namespace QEL {

// Supplies the body of the file.
class IHtmlFileContent {
 public:
  // 0: content.object is the writer's content (IHtmlContent of
  // "qel/textstream.h"), to which the body's elements go; content.string
  // starts empty and is free for the callee's use.
  virtual void writeHtmlContent(StringObjectPair& content, const String& title, const Variant& data) = 0;

 protected:
  ~IHtmlFileContent() = default;
};

// Writes the file: the head with the title and the style sheet, then the
// body that contentWriter supplies. False when the Url does not carry the
// HTML file type (then the file is not touched at all), when the file
// cannot be created, or when the writer fails.
bool writeHtmlFile(const IUrl& url, const String& title, const Variant& data, IHtmlFileContent& contentWriter);

// The same document, written only when the file does not hold it already,
// so that a list opened again and again is not rewritten each time; true
// when the file holds it afterwards.
bool updateHtmlFile(const IUrl& url, const String& title, const Variant& data, IHtmlFileContent& contentWriter);

}  // namespace QEL
