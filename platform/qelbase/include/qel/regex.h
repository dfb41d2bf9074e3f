// Regular expressions of the text library (qeltext).
#pragma once

#include "qel/base.h"

namespace QEL {

class IStringObject;

// One compiled expression over UTF-16 text. A match always covers the whole
// subject, as file names are matched whole.
//
// Expressions may come from documents that someone else wrote (filter
// files), so nothing here trusts them: an expression that does not compile
// leaves no expression behind, and a match that needs more than
// kMatchLimit backtracking steps, or more than kHeapLimitKiB kibibytes of
// backtracking memory, is given up and answers "no match" instead of
// holding up the caller. An expression's own "(*LIMIT_...)" settings can
// only lower these limits.
class IRegularExpression : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x6F0C3B52, 0x2E4D, 0x4B8A, 0x9D61, 0x3A7E58C21F94);

  // Options of construct.
  static constexpr int kIgnoreCase = 1;

  static constexpr uint32_t kMatchLimit = 1000000;
  static constexpr uint32_t kHeapLimitKiB = 4096;
  // Longer expressions are refused.
  static constexpr int kMaxExpressionLength = 4096;

  // 3: replaces the expression by a new one; kResultOk, or kResultFailed
  // (and no expression) when it does not compile or expression is null.
  virtual tresult construct(const IStringObject* expression, int options) = 0;
  // 4: whether the whole subject matches; false without an expression, for
  // a null subject and when the match was given up. A lone surrogate in the
  // subject reads as U+FFFD.
  virtual bool isFullMatch(const IStringObject* subject) const = 0;

 protected:
  ~IRegularExpression() = default;
};

}  // namespace QEL

// A new expression object without an expression (one reference), or null
// without memory.
QEL_EXPORT QEL::IRegularExpression* QELCreateRegularExpression();
