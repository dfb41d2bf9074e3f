/*
 * Converts between a byte count and the locale's byte-size text. Printing leaves number and unit
 * wording to the locale object, while scanning takes the leading number from FormatterSupport and
 * applies the unit here. The two directions meet only in unitFlags and the unit tables.
 */
#include "foundation/formatters/formatterbytesize.h"

#include <string_view>

#include "foundation/formatters/formattersupport.h"
#include "foundation/text/variant.h"
#include "qel/localeformat.h"

namespace QEL {

namespace {

struct Unit {
  std::u16string_view name;
  double bytes;
};

// The scan must read what print writes, so each list matches the locale's
// unit names for its flags.
constexpr Unit kBinaryUnits[] = {{u"KB", 1024.0}, {u"MB", 1048576.0}, {u"GB", 1073741824.0}};
constexpr Unit kSIUnits[] = {{u"kB", 1e3}, {u"MB", 1e6}, {u"GB", 1e9}};

}  // namespace

bool ByteSizeFormatter::print(String& text, const Variant& value) const {
  ILocale* locale = FormatterSupport::locale();
  IStringObject* printed = nullptr;
  if (locale == nullptr ||
      locale->printByteSize(&printed, FormatterSupport::numberOf(value), unitFlags) != kResultOk) {
    return false;
  }
  text = String::takeOver(printed);
  return true;
}

bool ByteSizeFormatter::scan(Variant& value, const String& text) const {
  double number = 0.0;
  if (!FormatterSupport::readDouble(text, number)) {
    return false;
  }
  const std::u16string_view characters(text.characters(), size_t(text.length()));
  const bool si = (unitFlags & kLocaleSIUnits) != 0;
  // Both tables need the same length, or this conditional would yield a pointer that the loop
  // cannot range over. "1.5 MB" without SI units gives 1.5 * 1048576 = 1572864; a text with no
  // listed unit counts as plain bytes.
  for (const Unit& unit : si ? kSIUnits : kBinaryUnits) {
    if (characters.find(unit.name) != std::u16string_view::npos) {
      number *= unit.bytes;
      break;
    }
  }
  value.setFloat(number);
  return true;
}

}  // namespace QEL
