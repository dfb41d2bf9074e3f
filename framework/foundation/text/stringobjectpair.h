// StringObjectPair: a String and an object reference travelling together.
#pragma once

#include "foundation/text/string.h"

namespace QEL {

// Owns one reference to the object. Carries the HTML writer's content to
// the callback of writeHtmlFile.
struct StringObjectPair {
  StringObjectPair() = default;
  // Takes a reference of its own to object.
  StringObjectPair(const String& text, IUnknown* object);
  StringObjectPair(const StringObjectPair&) = delete;
  StringObjectPair& operator=(const StringObjectPair&) = delete;
  ~StringObjectPair();

  String string;
  IUnknown* object = nullptr;
};

}  // namespace QEL
