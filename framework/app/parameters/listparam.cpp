/*
 * Maintains a list of boxed items and an integer value that is the index of the selected one.
 * Insertions and removals change the array first and then call setMax, which keeps max at count -
 * 1, pulls the value down when the list shrinks below it and signals the views. Stepping, text
 * input and lookup by value each work out an index and pass it to setValue. The array owns its
 * items, so a new item is handed over on insertion and a removed one must be released.
 */
#include "app/parameters/listparam.h"

#include <cmath>
#include <cstring>

#include "app/parameters/parametervalues.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/values/boxedstring.h"
#include "foundation/values/boxedvariant.h"
#include "foundation/formatters/formatter.h"
#include "foundation/values/titledvariant.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(ListParam, IntParam, nullptr);

namespace {

// The names must match the strings that invokeMethod compares; a row added here alone has no code
// to run.
const MethodRow listParamMethods[] = {
    {"appendString", "str: string", nullptr},
    {"appendValue", "value: variant", nullptr},
    {"removeAll", nullptr, nullptr},
    {"getValueAt", "index: int", "variant"},
    {"getSelectedValue", "", "variant"},
    {"selectValue", "value: variant, update: bool = false", nullptr},
    {nullptr, nullptr, nullptr},
};

[[maybe_unused]] const bool listParamRecordSet = [] {
  ListParam::metaClass.setNamespace("QEL");
  ListParam::metaClass.setClassUID(ListParam::classUID);
  ListParam::metaClass.setMethodTable(listParamMethods);
  return true;
}();

const char kSeparatorText[] = "-";

// A value that holds its own reference, so that an item never borrows from
// a caller's value that may go before the item does.
Variant ownedCopy(const Variant& source) {
  Variant copy(source);
  copy.share();
  return copy;
}

const Boxed::Variant* asBoxedVariant(const Object& item) {
  return item.canCast(Boxed::Variant::metaClass) ? static_cast<const Boxed::Variant*>(&item) : nullptr;
}

const Boxed::String* asBoxedString(const Object& item) {
  return item.canCast(Boxed::String::metaClass) ? static_cast<const Boxed::String*>(&item) : nullptr;
}

}  // namespace

ListParam::ListParam(const MutableCString& initialName) : IntParam(initialName, -1) { items.setOwning(true); }

ListParam::ListParam(const ListParam& other) : IntParam(other), IListParameter(), items(other.items) {}

tresult ListParam::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IListParameter::iid) {
    retain();
    *obj = static_cast<IListParameter*>(this);
    return kResultOk;
  }
  return IntParam::queryInterface(interfaceId, obj);
}

void ListParam::setMax(const Variant& input) {
  const int32_t newMax = int32Of(input);
  if (newMax == max) {
    return;
  }
  // Views rebuild their entries when the list becomes or stops being empty.
  const bool emptinessChanged = (max < 0) != (newMax < 0);
  // Signals twice: the observers of the first may drop the last reference.
  const SharedPtr<ListParam> keepAlive(this);
  // Stored before anything is signalled, so that observers read the new range. If five items
  // shrink to four while value is 4, newMax 3 lies below it and the value is set to 3.
  max = newMax;
  if (newMax < value) {
    setValue(intValue(newMax), false);
    if (emptinessChanged) {
      signalChanged();
    }
  } else {
    signalChanged();
  }
}

String ListParam::shownText(const Object& item) {
  String text;
  if (const Boxed::String* boxed = asBoxedString(item)) {
    text = boxed->getText();
  } else {
    // A titled value answers its title, a plain one its value's text.
    item.toString(text);
  }
  return text;
}

bool ListParam::isSeparator(int index) const {
  String text;
  // Judged by the text shown, formatter included, so an ordinary item whose text is "-" is skipped
  // as well.
  formatValue(text, intValue(index));
  return text == String(kSeparatorText);
}

int ListParam::nextSelectable(int start, int direction) const {
  // With items A, -, B and value 0, increment starts at 1, passes the separator and gets 2. If
  // only separators remain, the -1 makes the callers leave the value alone.
  for (int index = start; direction > 0 ? index <= max : index >= min; index += direction) {
    if (!isSeparator(index)) {
      return index;
    }
  }
  return -1;
}

void ListParam::increment() {
  const int index = nextSelectable(value + 1, 1);
  if (index >= 0) {
    setValue(intValue(index), true);
  }
}

void ListParam::decrement() {
  const int index = nextSelectable(value - 1, -1);
  if (index >= 0) {
    setValue(intValue(index), true);
  }
}

void ListParam::formatValue(String& out, const Variant& input) const {
  if (items.isEmpty() && formatter != nullptr) {
    out.clear();
    formatWithFormatter(out, input);
    return;
  }
  const int64_t index = integerOf(input);
  // The range is tested on the 64-bit index, before the cast to int could wrap a large one onto a
  // real item.
  const Object* item = index >= 0 && index < items.count() ? items.at(int(index)) : nullptr;
  if (item == nullptr) {
    return;
  }
  if (formatter != nullptr) {
    Variant itemValue;
    if (const Boxed::Variant* boxed = asBoxedVariant(*item)) {
      itemValue = boxed->getValue();
    } else {
      itemValue.setObject(const_cast<Object*>(item)->asUnknown(), false);
    }
    if (formatter->print(out, itemValue)) {
      return;
    }
  }
  // Assignment replaces anything a refused print may have written.
  out = shownText(*item);
}

void ListParam::fromString(const String& text, bool update) {
  if (formatter != nullptr) {
    if (items.isEmpty() || (formatter->getFlags() & Formatter::kNormalized) != 0) {
      Parameter::fromString(text, update);
      return;
    }
    Variant scanned;
    // The scanned value is compared with the item values, not used as an index: with items 10, 20
    // and 50, a scanned 22 selects index 1. When scanning fails, the exact text of an item still
    // counts below.
    if (formatter->scan(scanned, text)) {
      selectNearest(scanned, update);
      return;
    }
  }
  const int total = items.count();
  for (int index = 0; index < total; ++index) {
    const Object* item = items.at(index);
    if (item != nullptr && shownText(*item) == text) {
      setValue(intValue(index), update);
      return;
    }
  }
}

void ListParam::insertItem(Object* item, int index) {
  if (item == nullptr) {
    return;
  }
  // An index outside 0..count, such as the -1 that invokeMethod passes, falls through to the
  // append. If that fails too, the item is released here, since the caller has already given it
  // up.
  const bool inserted = index >= 0 && index <= items.count() && items.insertAt(index, item);
  if (!inserted && !items.add(item)) {
    item->release();
    return;
  }
  setMax(intValue(items.count() - 1));
}

void ListParam::appendString(const String& text, int index) { insertItem(new Boxed::String(text), index); }

void ListParam::appendTitledValue(const Variant& itemValue, const String& title, int index) {
  insertItem(new TitledVariant(ownedCopy(itemValue), title), index);
}

void ListParam::appendValue(const Variant& itemValue, int index) {
  insertItem(new Boxed::Variant(ownedCopy(itemValue)), index);
}

int ListParam::indexOf(const Variant& itemValue) const {
  Boxed::Variant probe(itemValue);
  return items.indexEqual(&probe);
}

Variant ListParam::getValueAt(int index) const {
  Variant result;
  Object* item = items.at(index);
  if (item == nullptr) {
    return result;
  }
  if (const Boxed::String* text = asBoxedString(*item)) {
    result.setString(text->getText());
  } else if (const Boxed::Variant* boxed = asBoxedVariant(*item)) {
    // The result keeps its own reference, so it outlasts the removal of the item.
    result = ownedCopy(boxed->getValue());
  } else {
    result.setObject(item->asUnknown());
  }
  return result;
}

bool ListParam::setValueAt(int index, const Variant& itemValue) {
  Object* item = items.at(index);
  if (item == nullptr) {
    return false;
  }
  if (item->canCast(Boxed::Variant::metaClass)) {
    static_cast<Boxed::Variant*>(item)->set(ownedCopy(itemValue));
  } else if (item->canCast(Boxed::String::metaClass)) {
    String text;
    itemValue.toText(text);
    static_cast<Boxed::String*>(item)->setText(text);
  } else {
    return false;
  }
  // The count is unchanged, so setMax would stay silent; views learn of the new content here.
  signalChanged();
  return true;
}

Variant ListParam::getSelectedValue() const { return items.isEmpty() ? Variant() : getValueAt(value); }

bool ListParam::selectValue(const Variant& itemValue, bool update) {
  const int index = indexOf(itemValue);
  if (index < 0) {
    return false;
  }
  setValue(intValue(index), update);
  return true;
}

void ListParam::removeAt(int index) {
  Object* item = items.at(index);
  if (item == nullptr || !items.getItems().removeAt(index)) {
    return;
  }
  // Removal from the inner array leaves the list's reference to be given up here, and item must
  // not be used afterwards.
  item->release();
  const SharedPtr<ListParam> keepAlive(this);
  setMax(intValue(items.count() - 1));
  // When the selected index is above the new max, setMax moves the value and may skip its own
  // signal; views still need to hear that the entries changed.
  signalChanged();
}

void ListParam::removeAll() {
  items.removeAll();
  setMax(intValue(-1));
}

int ListParam::findNearest(const Variant& itemValue) const {
  const int total = items.count();
  if (total == 0) {
    return -1;
  }
  const double target = doubleOf(itemValue);
  int nearest = 0;
  double nearestDistance = INFINITY;
  for (int index = 0; index < total; ++index) {
    const double distance = std::fabs(doubleOf(getValueAt(index)) - target);
    // Strictly smaller, so the first of equally near items wins: with 10 and 20, a target of 15
    // selects index 0.
    if (distance < nearestDistance) {
      nearest = index;
      nearestDistance = distance;
      if (distance == 0.0) {
        break;
      }
    }
  }
  return nearest;
}

bool ListParam::selectNearest(const Variant& itemValue, bool update) {
  const int index = findNearest(itemValue);
  if (index < 0) {
    return false;
  }
  setValue(intValue(index), update);
  return true;
}

bool ListParam::invokeMethod(Variant& result, IMessage& call) {
  // A missing name becomes an empty one, which matches no method and goes to the base class.
  const char* method = call.getID() != nullptr ? call.getID() : "";
  const Variant first = borrowedCopy(call.getArg(0));
  if (std::strcmp(method, "appendString") == 0) {
    String text;
    first.toString(text);
    appendString(text, -1);
  } else if (std::strcmp(method, "appendValue") == 0) {
    appendValue(first, -1);
  } else if (std::strcmp(method, "removeAll") == 0) {
    removeAll();
  } else if (std::strcmp(method, "getValueAt") == 0) {
    result = getValueAt(int32Of(first));
  } else if (std::strcmp(method, "getSelectedValue") == 0) {
    result = getSelectedValue();
  } else if (std::strcmp(method, "selectValue") == 0) {
    // The true returned below means only that the method was known; whether the value was found is
    // not reported to the script.
    selectValue(first, borrowedCopy(call.getArg(1)).asBool());
  } else {
    return IntParam::invokeMethod(result, call);
  }
  return true;
}

}  // namespace QEL
