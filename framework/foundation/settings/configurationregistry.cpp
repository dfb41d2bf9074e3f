/*
 * Keeps configuration values by section and key in an XmlSettings store and announces each stored
 * change to observers. C++ callers reach it through instance, which creates the one process-wide
 * object on first use; scripts read it through a property or a method, and both end in getValue.
 * Writing goes through setValue, also for appendValue, so the store is updated before the signal
 * goes out.
 */
#include "foundation/settings/configurationregistry.h"

#include <cstring>

#include "foundation/storage/attributes.h"
#include "foundation/messaging/message.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/text/variant.h"
#include "foundation/settings/xmlsettings.h"
#include "qel/system.h"

namespace QEL {

QEL_DEFINE_CLASS(Registry, Object, nullptr);

namespace {

// The names scripts can look up; the row of nulls ends the table. A method listed here also needs
// its branch in invokeMethod.
const MethodRow registryMethods[] = {
    {"getValue", "section, key", "variant"},
    {nullptr, nullptr, nullptr},
};

[[maybe_unused]] const bool registryMethodsSet = (Registry::metaClass.setMethodTable(registryMethods), true);

// Not counted: the runtime registry holds the one reference.
Registry* processRegistry = nullptr;

String sectionPath(const char* section) { return String(section, kEncodingAscii); }

// A script argument as 'ASCI' text; objects and missing arguments give "".
MutableCString argumentText(const IMessage& call, int index) {
  // Stays empty when the index is past the last argument or the type is not handled below, and
  // then no conversion is made.
  Variant value;
  if (index < call.getArgCount()) {
    const VariantRecord& argument = call.getArg(index);
    switch (argument.valueType()) {
      case VariantRecord::kInt:
        value.setInt(argument.intValue);
        break;
      case VariantRecord::kFloat:
        value.setFloat(argument.floatValue);
        break;
      case VariantRecord::kString:
        value.setString(String(argument.string));
        break;
      default:
        break;
    }
  }
  String text;
  if (value.valueType() != VariantRecord::kEmpty) {
    value.toText(text);
  }
  return MutableCString::fromString(text, kEncodingAscii);
}

}  // namespace

Registry::Registry() : store(new XmlSettings(String())) {}

Registry::Registry(const Registry& other) : Object(other), IConfigurationRegistry() {
  // A copy shares the store instead of duplicating it, so a value set through a clone can be read
  // through the original as well.
  assignRetained(store, other.store);
}

Registry::~Registry() {
  // Cleared first, so instance doesn't return an object that is being destroyed. A clone that ends
  // leaves the pointer alone.
  if (processRegistry == this) {
    processRegistry = nullptr;
  }
  // Told while the values can still be read, in case an observer looks.
  if (auto* message = new Message(Ids::destroyed)) {
    QELGetSignalHandler()->signal(asSubject(), message);
    message->release();
  }
  // Comes after the signal above, which still needs the observers, and before the store is given
  // up.
  forgetSignals();
  releaseAndClear(store);
}

Registry* Registry::instance() {
  if (processRegistry == nullptr) {
    auto* created = new Registry;
    if (created == nullptr) {
      return nullptr;
    }
    processRegistry = created;
    // Hands over the reference from new. With true the object goes to the exit list, so it
    // outlasts the runtime's terminate step.
    RuntimeRegistry::instance().addObject(created->asUnknown(), true);
  }
  return processRegistry;
}

bool Registry::getValueString(String& out, Registry& registry, const char* section, const char* key) {
  Variant value;
  // On failure out keeps its old content, so a caller can preset a default.
  if (!registry.getValue(value, section, key)) {
    return false;
  }
  value.toString(out);
  return true;
}

tresult Registry::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IConfigurationRegistry::iid) {
    *obj = static_cast<IConfigurationRegistry*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void Registry::setValue(const char* section, const char* key, const Variant& value) {
  Attributes* values = store != nullptr ? store->getAttributes(sectionPath(section)) : nullptr;
  // Nothing was stored, so no change is signalled either.
  if (values == nullptr) {
    return;
  }
  // An object value is stored as a clone, so later changes to the caller's object don't reach the
  // store.
  values->setAttribute(MutableCString(key), value, AttributeFlags::kClone);

  Variant sectionText;
  sectionText.setString(sectionPath(section));
  Variant keyText;
  keyText.setString(String(key, kEncodingAscii));
  // The message carries section and key but not the value; an observer that reads it back gets the
  // new one. It is sent even when the value is the same as before.
  if (auto* message = new Message(Ids::changed, sectionText, keyText)) {
    signal(message);
    message->release();
  }
}

// Joins values as text: "a" followed by "b" becomes "a;b". A missing or empty value gets no
// leading separator, and a number already stored turns into text.
void Registry::appendValue(const char* section, const char* key, const Variant& value) {
  String text;
  getValueString(text, *this, section, key);
  if (!text.isEmpty()) {
    text.append(String::constant(";"));
  }
  String added;
  value.toString(added);
  text.append(added);
  Variant joined;
  joined.setString(text);
  setValue(section, key, joined);
}

bool Registry::getValue(Variant& out, const char* section, const char* key) {
  // Emptied first, so a failed lookup doesn't leave the caller an old value.
  out.clear();
  Attributes* values = store != nullptr ? store->getAttributes(sectionPath(section)) : nullptr;
  return values != nullptr && values->getAttribute(out, MutableCString(key));
}

Object* Registry::clone() const { return new Registry(*this); }

bool Registry::getProperty(Variant& value, const MutableCString& name) const {
  MutableCString inner;
  // For "value[GUI.StandardDialog.width]" inner becomes "GUI.StandardDialog.width", and the last
  // dot splits off the key "width". Names of another form, or without a dot, go to the base class.
  if (!name.extractBracketValue(inner, "value[")) {
    return Object::getProperty(value, name);
  }
  const char* text = inner.str();
  const char* dot = std::strrchr(text, '.');
  if (dot == nullptr) {
    return Object::getProperty(value, name);
  }
  MutableCString section;
  inner.substring(section, 0, static_cast<int>(dot - text));
  // Reading makes a missing section, as every read of the store does.
  const_cast<Registry*>(this)->getValue(value, section.str(), dot + 1);
  // True means that the name was understood; a key without a value gives an empty variant.
  return true;
}

bool Registry::invokeMethod(Variant& result, IMessage& call) {
  if (!isMessageName(call, "getValue")) {
    return Object::invokeMethod(result, call);
  }
  const MutableCString section = argumentText(call, 0);
  const MutableCString key = argumentText(call, 1);
  // The outcome is not passed on: a script gets an empty result for an unknown key, and the call
  // counts as handled.
  getValue(result, section.str(), key.str());
  return true;
}

}  // namespace QEL
