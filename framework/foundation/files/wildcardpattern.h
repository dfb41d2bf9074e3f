// WildcardPattern: a name pattern in which "*" stands for any run of
// characters, matched without a regular-expression engine.
#pragma once

#include <string>
#include <string_view>

namespace QEL {

// Every other character stands for itself. "*" matches any characters,
// line feeds included (Linux names may hold them). The match takes at most
// pattern length times name length steps and has no give-up limit: a name
// that matches is never reported as one that does not.
class WildcardPattern {
 public:
  // ignoreCase: letters compare by their Unicode simple case folding.
  WildcardPattern(std::u16string_view pattern, bool ignoreCase);

  // Whether the whole name matches.
  bool matches(std::u16string_view name) const;

 private:
  static constexpr char32_t kStar = U'*';

  std::u32string prepared(std::u16string_view text) const;

  std::u32string pattern;
  bool ignoreCase;
};

}  // namespace QEL
