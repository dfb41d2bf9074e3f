// RegExSearchDescription: the wildcard variant of SearchDescription.
#pragma once

#include "foundation/files/searchdescription.h"
#include "foundation/files/wildcardpattern.h"

namespace QEL {

// "*" stands for any characters (line feeds included); every other
// character, "(", "+", "{", "?" and the like included, for itself. Matched
// by WildcardPattern: no pattern is too deep or too long to answer.
class RegExSearchDescription : public SearchDescription {
 public:
  RegExSearchDescription(const IUrl& start, const String& pattern, int optionFlags);

  // Every pattern makes a wildcard description.
  bool hasExpression() const { return true; }

  bool matches(const String& name) const override;

 protected:
  ~RegExSearchDescription() override = default;

 private:
  WildcardPattern wildcard;
};

}  // namespace QEL
