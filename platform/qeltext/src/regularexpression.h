// The regular expression object over PCRE2 (16-bit code units, so string
// objects are matched without conversion).
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "qel/refcountedobject.h"
#include "qel/regex.h"

namespace QEL::Text {

class RegularExpression final : public RefCountedObject<IRegularExpression> {
 public:
  RegularExpression() = default;

  tresult construct(const IStringObject* expression, int options) override;
  bool isFullMatch(const IStringObject* subject) const override;

 private:
  ~RegularExpression() override;

  void clear();

  pcre2_code* code_ = nullptr;
  pcre2_match_context* matchContext_ = nullptr;
};

}  // namespace QEL::Text
