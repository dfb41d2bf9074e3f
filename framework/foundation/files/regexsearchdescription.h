// RegExSearchDescription: the wildcard variant of SearchDescription.
#pragma once

#include "foundation/files/searchdescription.h"

namespace QEL {

class IRegularExpression;

class RegExSearchDescription : public SearchDescription {
 public:
  RegExSearchDescription(const IUrl& start, const String& pattern, int optionFlags);

  // The expression of a wildcard pattern: "*" becomes ".*" and every
  // character that means something in an expression is escaped, so that
  // names holding "(", "+", "{" and the like match literally.
  static String toExpression(const String& pattern);

  // Whether the pattern compiled; a description without one matches nothing.
  bool hasExpression() const { return expression != nullptr; }

  bool matches(const String& name) const override;

 protected:
  ~RegExSearchDescription() override;

 private:
  IRegularExpression* expression = nullptr;
};

}  // namespace QEL
