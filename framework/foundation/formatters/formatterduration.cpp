/*
 * Passes seconds to the locale's duration printer and duration text to its parser, adding only the
 * options fixed at construction. Both directions fail when there is no locale.
 */
#include "foundation/formatters/formatterduration.h"

#include "foundation/formatters/formattersupport.h"
#include "foundation/text/variant.h"
#include "qel/localeformat.h"

namespace QEL {

bool DurationFormatter::print(String& text, const Variant& value) const {
  ILocale* locale = FormatterSupport::locale();
  IStringObject* printed = nullptr;
  if (locale == nullptr ||
      locale->printDuration(&printed, FormatterSupport::numberOf(value), withMilliseconds) != kResultOk) {
    return false;
  }
  text = String::takeOver(printed);
  return true;
}

bool DurationFormatter::scan(Variant& value, const String& text) const {
  ILocale* locale = FormatterSupport::locale();
  double seconds = 0.0;
  // The result goes to a local first, so value keeps its old content when parsing fails.
  if (locale == nullptr || locale->parseDuration(seconds, text.object(), scanFields, scanUnit) != kResultOk) {
    return false;
  }
  value.setFloat(seconds);
  return true;
}

}  // namespace QEL
