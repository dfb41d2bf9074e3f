// The HTML list of keyboard shortcuts: a heading with the title, then per
// category a heading and a table of its commands with their keys.
#pragma once

#include "foundation/files/htmlfile.h"

namespace QEL {

class ShortcutList final : public IHtmlFileContent {
 public:
  // data holds the command collection (ICommandCollection) as an object.
  void writeHtmlContent(StringObjectPair& content, const String& title, const Variant& data) override;
};

}  // namespace QEL
