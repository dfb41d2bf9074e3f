// The script face of Url: its read-only properties and its methods.
#include <cstring>

#include "foundation/text/mutablecstring.h"
#include "foundation/urls/url.h"
#include "foundation/text/variant.h"
#include "qel/filesystem.h"

namespace QEL {

namespace {

// invokeMethod matches these names by hand, so a new method needs both a row here and a branch
// there. The defaults written in the argument texts repeat the fallbacks that invokeMethod gives
// to flagArgument. The row of nulls ends the table.
const MethodRow urlMethods[] = {
    {"ascend", "", "bool"},
    {"descend", "name, folder=false", "bool"},
    {"makeUnique", "forceSuffix=false", nullptr},
    {"toDisplayString", "", "string"},
    {"fromDisplayString", "string, folder=false", nullptr},
    {"contains", "childUrl: Url", "bool"},
    {"getName", "withExtension: bool=true", "string"},
    {nullptr, nullptr, nullptr},
};

constexpr int32_t kReadOnlyText = PropertyType::kString | PropertyType::kReadOnly;

// Each name here has its branch in getProperty. isPropertyName walks the rows until it meets a
// null name, so the last row has to stay last.
const PropertyRow urlProperties[] = {
    {"name", kReadOnlyText, nullptr, nullptr},
    {"url", kReadOnlyText, nullptr, nullptr},
    {"extension", kReadOnlyText, nullptr, nullptr},
    {"protocol", kReadOnlyText, nullptr, nullptr},
    {"hostname", kReadOnlyText, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The comma expression runs both setters while statics are initialized; the constant exists only
// to give them a place to run.
[[maybe_unused]] const bool urlTablesSet =
    (Url::metaClass.setMethodTable(urlMethods), Url::metaClass.setPropertyTable(urlProperties), true);

bool isPropertyName(const MutableCString& name) {
  for (const PropertyRow* row = urlProperties; row->name != nullptr; ++row) {
    if (name == row->name) {
      return true;
    }
  }
  return false;
}

// A flag argument as a script passes it: a number is true unless it is 0; an
// argument left out takes the default.
bool flagArgument(const IMessage& call, int index, bool fallback) {
  if (index >= call.getArgCount()) {
    return fallback;
  }
  const VariantRecord& argument = call.getArg(index);
  switch (argument.valueType()) {
    case VariantRecord::kInt:
      return argument.intValue != 0;
    // A float counts by its whole part: 0.5 and -0.5 are false, 1.0 and -1.5 are true, and NaN
    // fails both tests and is false.
    case VariantRecord::kFloat:
      return argument.floatValue <= -1.0 || argument.floatValue >= 1.0;
    // An argument that is present but no number is false, even where the fallback is true.
    default:
      return false;
  }
}

// False when the argument is no text.
bool textArgument(const IMessage& call, int index, String& text) {
  const VariantRecord& argument = call.getArg(index);
  if (index >= call.getArgCount() || argument.valueType() != VariantRecord::kString) {
    return false;
  }
  text = String(argument.string);
  return true;
}

}  // namespace

// Each branch only fills text, and the shared end turns it into the result. A Url without an
// extension therefore still answers true, with an empty string.
bool Url::getProperty(Variant& value, const MutableCString& name) const {
  String text;
  if (name == "name") {
    getName(text, true);
  } else if (name == "url") {
    getUrl(text, false);
  } else if (name == "extension") {
    getExtension(text);
  } else if (name == "protocol") {
    text = protocol;
  } else if (name == "hostname") {
    text = host;
  } else {
    return Object::getProperty(value, name);
  }
  value.setString(text);
  return true;
}

bool Url::setProperty(const MutableCString& name, const Variant& value) {
  // The names of the table are refused here, before Object could take them; other names go on to
  // the base class.
  if (isPropertyName(name)) {
    return false;
  }
  return Object::setProperty(name, value);
}

// True means the call was handled, not that result was set: makeUnique and fromDisplayString leave
// it untouched. A missing or non-text argument where a text is needed gives false and leaves the
// Url unchanged.
bool Url::invokeMethod(Variant& result, IMessage& call) {
  // A null id becomes the empty text, which matches no branch and so ends up at Object.
  const char* method = call.getID() != nullptr ? call.getID() : "";
  String text;
  if (std::strcmp(method, "ascend") == 0) {
    result.setBool(ascend());
    return true;
  }
  if (std::strcmp(method, "descend") == 0) {
    if (!textArgument(call, 0, text)) {
      return false;
    }
    result.setBool(descend(text, flagArgument(call, 1, false) ? kFolder : kFile));
    return true;
  }
  if (std::strcmp(method, "makeUnique") == 0) {
    QELGetFileUtilities()->makeUnique(*QELGetFileSystem(), *this, flagArgument(call, 0, false));
    return true;
  }
  if (std::strcmp(method, "toDisplayString") == 0) {
    toDisplayString(text, 0);
    result.setString(text);
    return true;
  }
  if (std::strcmp(method, "fromDisplayString") == 0) {
    if (!textArgument(call, 0, text)) {
      return false;
    }
    setNativePath(text, flagArgument(call, 1, false) ? kFolder : kFile);
    return true;
  }
  if (std::strcmp(method, "contains") == 0) {
    const VariantRecord& argument = call.getArg(0);
    IUrl* child = nullptr;
    if (call.getArgCount() > 0 && argument.valueType() == VariantRecord::kObject &&
        queryInterfaceOf(argument.object, &child) == kResultOk && child != nullptr) {
      result.setBool(contains(*child));
      // queryInterfaceOf handed out a reference of its own, which ends here once contains has
      // answered.
      child->release();
    }
    // Anything but a Url gives no answer at all.
    return true;
  }
  if (std::strcmp(method, "getName") == 0) {
    getName(text, flagArgument(call, 0, true));
    result.setString(text);
    return true;
  }
  return Object::invokeMethod(result, call);
}

}  // namespace QEL
