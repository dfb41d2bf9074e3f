/*
 * Walks a private text from front to back, cutting one piece per call at the next separator; the
 * call that finds none hands out the rest and ends the walk.
 */
#include "stringtokenizer.h"

#include <utility>

#include "stringobject.h"

namespace QEL::Text {

StringTokenizer::StringTokenizer(std::u16string text, std::u16string separator)
    : text_(std::move(text)), separator_(std::move(separator)), done_(text_.empty()) {}

bool StringTokenizer::done() {
  return done_;
}

IStringObject* StringTokenizer::nextToken() {
  if (done_) {
    return nullptr;
  }
  size_t end = separator_.empty() ? std::u16string::npos : text_.find(separator_, position_);
  if (end == std::u16string::npos) {
    done_ = true;
    return new StringObject(text_.substr(position_));
  }
  auto* token = new StringObject(text_.substr(position_, end - position_));
  // For "a," this moves to 2, the end, so the next call gives one empty last token.
  position_ = end + separator_.size();
  return token;
}

}  // namespace QEL::Text
