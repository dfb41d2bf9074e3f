#include "foundation/files/regexsearchdescription.h"

#include <string>
#include <string_view>

#include "foundation/base/ownedpointers.h"
#include "foundation/urls/urltext.h"
#include "qel/regex.h"

namespace QEL {

namespace {

bool isMetaCharacter(char16_t c) {
  constexpr std::u16string_view kMeta = u"\\^$.|?+*()[]{}";
  return kMeta.find(c) != std::u16string_view::npos;
}

}  // namespace

RegExSearchDescription::RegExSearchDescription(const IUrl& start, const String& pattern, int optionFlags)
    : SearchDescription(start, pattern, optionFlags) {
  IRegularExpression* compiled = QELCreateRegularExpression();
  if (compiled == nullptr) {
    return;
  }
  const int regexOptions = (optionFlags & kCaseSensitive) != 0 ? 0 : IRegularExpression::kIgnoreCase;
  if (compiled->construct(toExpression(pattern).object(), regexOptions) != kResultOk) {
    compiled->release();
    return;
  }
  expression = compiled;
}

RegExSearchDescription::~RegExSearchDescription() { releaseAndClear(expression); }

String RegExSearchDescription::toExpression(const String& pattern) {
  std::u16string text;
  for (char16_t c : UrlText::view(pattern)) {
    if (c == u'*') {
      text += u".*";
      continue;
    }
    if (isMetaCharacter(c)) {
      text += u'\\';
    }
    text += c;
  }
  return UrlText::make(text);
}

bool RegExSearchDescription::matches(const String& name) const {
  return expression != nullptr && expression->isFullMatch(name.object());
}

}  // namespace QEL
