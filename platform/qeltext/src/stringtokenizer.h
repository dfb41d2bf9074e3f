// Hands out the pieces of a text between occurrences of a separator.
#pragma once

#include <string>

#include "qel/refcountedobject.h"
#include "qel/text.h"

namespace QEL::Text {

// Works on its own copy of the text, so changing the split string while
// walking does not disturb the walk. Empty pieces (between two adjacent
// separators, or before a leading or after a trailing one) are handed out
// like any other; a text without the separator, or an empty separator,
// gives the whole text as one token; an empty text gives none.
class StringTokenizer final : public RefCountedObject<IStringTokenizer> {
 public:
  StringTokenizer(std::u16string text, std::u16string separator);

  bool done() override;
  IStringObject* nextToken() override;

 private:
  ~StringTokenizer() override = default;

  std::u16string text_;
  std::u16string separator_;
  size_t position_ = 0;
  bool done_;
};

}  // namespace QEL::Text
