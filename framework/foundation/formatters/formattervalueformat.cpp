/*
 * Keeps one process-wide list of value formats and finds an entry by comparing names in the order
 * they were added. The list, the percent formats and the other built-ins are static locals, made
 * when control first reaches them. A lookup before registerBuiltins or add has run finds an empty
 * list and gives null.
 */
#include "foundation/formatters/formattervalueformat.h"

#include <cstring>

#include "foundation/formatters/formattertypedformats.h"

namespace QEL {

ValueFormat::Registry::~Registry() {
  // The entries of formats are left alone, because the built-ins among them are static objects and
  // must not be deleted.
  for (int i = 0; i < owned.count(); ++i) {
    delete static_cast<ValueFormat*>(owned.at(i));
  }
}

bool ValueFormat::scan(ValueText&) const { return false; }

ValueFormat::Registry& ValueFormat::getList() {
  static Registry registry;
  return registry;
}

bool ValueFormat::add(ValueFormat& format) {
  return getList().formats.add(&format);
}

const ValueFormat* ValueFormat::find(const char* formatName) {
  if (formatName == nullptr) {
    return nullptr;
  }
  const Vector<Pointer>& formats = getList().formats;
  for (int i = 0; i < formats.count(); ++i) {
    const auto* format = static_cast<const ValueFormat*>(formats.at(i));
    if (std::strcmp(format->getName(), formatName) == 0) {
      return format;
    }
  }
  return nullptr;
}

ValueFormat& ValueFormat::getPercent(int decimals) {
  static PercentValueFormat percent("percent", 0);
  static PercentValueFormat percentOneDecimal("percent.1", 1);
  static PercentValueFormat percentTwoDecimals("percent.2", 2);
  // The formats are shared: repeated calls with the same count return the same object.
  switch (decimals) {
    case 1:
      return percentOneDecimal;
    case 2:
      return percentTwoDecimals;
    default:
      return percent;
  }
}

void ValueFormat::registerBuiltins() {
  static IntValueFormat integer("int");
  static FloatValueFormat floating("float");
  static PercentRangeValueFormat percentRange("percentrange");
  static LeadingZeroValueFormat leadingZero("leadingzero");
  add(integer);
  add(floating);
  add(getPercent(0));
  add(getPercent(1));
  add(getPercent(2));
  add(percentRange);
  add(leadingZero);
}

}  // namespace QEL
