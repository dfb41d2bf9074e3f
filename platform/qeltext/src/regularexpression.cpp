#include "regularexpression.h"

#include <new>
#include <string>

#include "stringobject.h"

namespace QEL::Text {

namespace {

// PCRE2 refuses a null pointer even for an empty text.
PCRE2_SPTR16 codeUnits(std::u16string_view text) {
  static const char16_t kNothing = 0;
  return reinterpret_cast<PCRE2_SPTR16>(text.empty() ? &kNothing : text.data());
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Names can hold lone surrogates (nothing checks them on the way from the
// file system), which PCRE2 refuses as a subject. Each becomes U+FFFD, so
// that such a name still matches "*.txt" as a whole. (PCRE2's own
// MATCH_INVALID_UTF would instead split the subject at the bad unit and
// let "a.*" match a prefix, ignoring the anchor at the end.)
bool replaceLoneSurrogates(std::u16string_view text, std::u16string& out) {
  bool replaced = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      if (!replaced) {
        out.assign(text);
        replaced = true;
      }
      out[i] = u'\uFFFD';
    }
  }
  return replaced;
}

}  // namespace

RegularExpression::~RegularExpression() {
  clear();
}

void RegularExpression::clear() {
  pcre2_code_free(code_);
  code_ = nullptr;
  pcre2_match_context_free(matchContext_);
  matchContext_ = nullptr;
}

tresult RegularExpression::construct(const IStringObject* expression, int options) {
  clear();
  if (expression == nullptr) {
    return kResultFailed;
  }
  const std::u16string_view text = StringObject::textOf(expression);
  if (text.size() > size_t(kMaxExpressionLength)) {
    return kResultFailed;
  }
  uint32_t compileOptions = PCRE2_UTF | PCRE2_ANCHORED | PCRE2_ENDANCHORED;
  if ((options & kIgnoreCase) != 0) {
    compileOptions |= PCRE2_CASELESS;
  }
  // \C can stop a match inside a surrogate pair, which PCRE2 advises
  // against for expressions from outside. (An expression's own
  // "(*LIMIT_MATCH=...)" can only lower the limits set below, never raise them.)
  compileOptions |= PCRE2_NEVER_BACKSLASH_C;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
  if (compileContext == nullptr) {
    return kResultFailed;
  }
  pcre2_set_max_pattern_length(compileContext, PCRE2_SIZE(kMaxExpressionLength));
  code_ = pcre2_compile(codeUnits(text), text.size(), compileOptions, &errorCode, &errorOffset, compileContext);
  pcre2_compile_context_free(compileContext);
  if (code_ == nullptr) {
    return kResultFailed;
  }
  matchContext_ = pcre2_match_context_create(nullptr);
  if (matchContext_ == nullptr) {
    clear();
    return kResultFailed;
  }
  pcre2_set_match_limit(matchContext_, kMatchLimit);
  pcre2_set_heap_limit(matchContext_, kHeapLimitKiB);
  return kResultOk;
}

bool RegularExpression::isFullMatch(const IStringObject* subject) const {
  if (code_ == nullptr || subject == nullptr) {
    return false;
  }
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
  if (data == nullptr) {
    return false;
  }
  std::u16string_view text = StringObject::textOf(subject);
  std::u16string repaired;
  if (replaceLoneSurrogates(text, repaired)) {
    text = repaired;
  }
  // Any negative answer (no match, an invalid subject, a limit reached)
  // counts as no match.
  const int result = pcre2_match(code_, codeUnits(text), text.size(), 0, 0, data, matchContext_);
  pcre2_match_data_free(data);
  return result >= 0;
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IRegularExpression* QELCreateRegularExpression() {
  return new (std::nothrow) QEL::Text::RegularExpression;
}
