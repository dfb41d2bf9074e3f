// Hands out the pieces of a text between occurrences of a separator.
#pragma once

#include <atomic>
#include <string>

#include "qel/text.h"

namespace QEL::Text {

// Works on its own copy of the text, so changing the split string while
// walking does not disturb the walk. Empty pieces (between two adjacent
// separators, or before a leading or after a trailing one) are handed out
// like any other; a text without the separator, or an empty separator,
// gives the whole text as one token; an empty text gives none.
class StringTokenizer final : public IStringTokenizer {
 public:
  StringTokenizer(std::u16string text, std::u16string separator);
  StringTokenizer(const StringTokenizer&) = delete;
  StringTokenizer& operator=(const StringTokenizer&) = delete;

  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override;
  uint32_t release() override;

  bool done() override;
  IStringObject* nextToken() override;

 private:
  ~StringTokenizer() = default;

  std::u16string text_;
  std::u16string separator_;
  size_t position_ = 0;
  bool done_;
  std::atomic<uint32_t> count_{1};
};

}  // namespace QEL::Text
