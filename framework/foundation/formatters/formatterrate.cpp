/*
 * Prints a number as a transfer rate by handing it, with the unit flags, to the locale.
 */
#include "foundation/formatters/formatterrate.h"

#include "foundation/formatters/formattersupport.h"
#include "foundation/text/variant.h"
#include "qel/localeformat.h"

namespace QEL {

bool RateFormatter::print(String& text, const Variant& value) const {
  ILocale* locale = FormatterSupport::locale();
  IStringObject* printed = nullptr;
  if (locale == nullptr ||
      locale->printRate(&printed, FormatterSupport::numberOf(value), unitFlags) != kResultOk) {
    return false;
  }
  // Reached only on success, so a failed print leaves text as it was.
  text = String::takeOver(printed);
  return true;
}

}  // namespace QEL
