/*
 * Passes the value operations of a parameter on to an exchangeable original and answers fixed
 * fallbacks while there is none. The original is held as a plain pointer without a reference, so
 * the alias observes it and lets go of it when its "destroyed" message arrives. Its other messages
 * go out again with the alias as sender, which lets observers stay with the alias through an
 * exchange. Name, tag, controller and three state bits stay in the alias itself. Script calls try
 * the alias's own methods first and then the original's.
 */
#include "app/parameters/aliasparam.h"

#include <cstring>
#include <vector>

#include "app/identifiers/applicationidentifiers.h"
#include "app/parameters/parameter.h"
#include "app/parameters/parametervalues.h"
#include "app/parameters/paramobserver.h"
#include "foundation/messaging/message.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/systemidentifiers.h"
#include "qel/system.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(AliasParam, Object, nullptr);

namespace {

// The same properties as every parameter: scripts cannot tell an alias apart.
const PropertyRow aliasProperties[] = {
    {"value", PropertyType::kAny, nullptr, nullptr},
    {"default", PropertyType::kAny, nullptr, nullptr},
    {"type", PropertyType::kInt, nullptr, nullptr},
    {"min", PropertyType::kAny, nullptr, nullptr},
    {"max", PropertyType::kAny, nullptr, nullptr},
    {"name", PropertyType::kString, nullptr, nullptr},
    {"string", PropertyType::kString, nullptr, nullptr},
    {"enabled", PropertyType::kBool, nullptr, nullptr},
    {"signalAlways", PropertyType::kBool, nullptr, nullptr},
    {"reverse", PropertyType::kBool, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The names have to match the ones invokeMethod() compares with; the row of nulls ends the list.
const MethodRow aliasOwnMethods[] = {
    {"setOriginal", "original: Parameter", nullptr},
    {"hasOriginal", "", "bool"},
    {"setFeedbackNeeded", "needed: bool", nullptr},
    {nullptr, nullptr, nullptr},
};

// Filled once at start-up; lives until the process ends because the class
// record points into it.
std::vector<MethodRow>& aliasMethodTable() {
  static std::vector<MethodRow> table;
  return table;
}

// Copies the rows without the closing null row, so that several tables can be joined. A null
// table, such as methodsOfClass() gives for an unregistered class, adds nothing.
void appendRows(std::vector<MethodRow>& table, const MethodRow* rows) {
  for (; rows != nullptr && rows->name != nullptr; ++rows) {
    table.push_back(*rows);
  }
}

const MethodRow* methodsOfClass(const char* className) {
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass(className);
  return record != nullptr ? record->getMethodTable() : nullptr;
}

[[maybe_unused]] const bool aliasRecordSet = [] {
  AliasParam::metaClass.setNamespace("QEL");
  AliasParam::metaClass.setClassUID(AliasParam::classUID);
  AliasParam::metaClass.setPropertyTable(aliasProperties);
  return true;
}();

void signalTo(ISubject* subject, IMessage* message) { QELGetSignalHandler()->signal(subject, message); }

}  // namespace

QEL_INIT_HOOK(aliasParamMethodTable, "AliasParam", 0) { return AliasParam::buildMethodTable(); }

// Copies rows instead of linking tables, so the other classes must have theirs set before this
// runs; rows added to them later do not show up here.
bool AliasParam::buildMethodTable() {
  std::vector<MethodRow>& table = aliasMethodTable();
  // A second pass would append the rows again and could move the storage the class record points
  // into.
  if (!table.empty()) {
    return true;
  }
  appendRows(table, aliasOwnMethods);
  appendRows(table, Parameter::metaClass.getMethodTable());
  appendRows(table, methodsOfClass("ListParam"));
  appendRows(table, methodsOfClass("ImageProvider"));
  // One terminator for the whole table: 3 own rows and, say, 5 from Parameter alone make 9
  // entries.
  table.push_back(MethodRow{nullptr, nullptr, nullptr});
  // Taken after the last push_back, since growth can move the rows and would leave an earlier
  // pointer dangling.
  metaClass.setMethodTable(table.data());
  return true;
}

AliasParam::AliasParam(const MutableCString& initialName) : name(initialName) {}

AliasParam::AliasParam(const AliasParam& other)
    : Object(other),
      IParameter(),
      IAliasParameter(),
      tag(other.tag),
      aliasState(other.aliasState),
      name(other.name),
      original(other.original),
      controller(other.controller) {
  // Without watching the original the copy could not know when it goes away.
  observeOriginal();
}

AliasParam::~AliasParam() {
  // Cleared first so that setOriginal() below sends the controller no feedback from an alias that
  // is going away.
  aliasState &= ~feedbackNeeded;
  // Ends the observation, so the original no longer calls into this object; observers still get
  // "changed" if there was an original.
  setOriginal(nullptr);
  if (auto* message = new Message(Ids::destroyed)) {
    signalNow(message->asMessage());
    message->release();
  }
  forgetSignals();
}

tresult AliasParam::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (interfaceId == IParameter::iid) {
    retain();
    *obj = static_cast<IParameter*>(this);
    return kResultOk;
  }
  if (interfaceId == IAliasParameter::iid) {
    retain();
    *obj = static_cast<IAliasParameter*>(this);
    return kResultOk;
  }
  const tresult own = Object::queryInterface(interfaceId, obj);
  // An interface answered by the original belongs to the original, so a pointer obtained this way
  // does not follow a later exchange.
  if (own == kResultOk || original == nullptr) {
    return own;
  }
  // An alias of a list answers the list interface with the original's list.
  return original->queryInterface(interfaceId, obj);
}

// Compares the whole mask, so only a single one of these bits counts as own; a combination of them
// goes to the original.
bool AliasParam::isOwnState(uint32_t mask) { return mask == storable || mask == scriptCreated || mask == feedbackNeeded; }

void AliasParam::observeOriginal() {
  originalSubject = nullptr;
  if (original == nullptr) {
    return;
  }
  ISubject* subject = nullptr;
  if (queryInterfaceOf(original, &subject) == kResultOk && subject != nullptr) {
    // Held without a reference: "destroyed" tells when it goes away.
    subject->release();
    originalSubject = subject;
    QELGetSignalHandler()->addObserver(originalSubject, asObserver());
  }
}

void AliasParam::stopObservingOriginal() {
  if (originalSubject != nullptr) {
    QELGetSignalHandler()->removeObserver(originalSubject, asObserver());
    originalSubject = nullptr;
  }
}

void AliasParam::setOriginal(IParameter* newOriginal) {
  if (newOriginal == asParameter() || newOriginal == original) {
    return;
  }
  // An alias chain that leads back here would forward every call forever.
  for (AliasParam* link = castObject<AliasParam>(newOriginal); link != nullptr;
       link = castObject<AliasParam>(link->original)) {
    // Example: A stands for B, and B is to get A. The walk goes from A to its original B, which is
    // this object, so B keeps the original it had.
    if (link == this) {
      return;
    }
  }
  // The order matters: the old subject is left while originalSubject still names it, and the new
  // one is looked up only after original has been replaced.
  stopObservingOriginal();
  original = newOriginal;
  observeOriginal();

  // Sent once the new original is in place, so a receiver that reads the value at once gets the
  // new one's.
  auto* message = new Message(Ids::changed, intValue(kOriginalChanged));
  if (message == nullptr) {
    return;
  }
  if ((aliasState & feedbackNeeded) != 0 && controller != nullptr) {
    IObserver* observer = nullptr;
    if (queryInterfaceOf(controller, &observer) == kResultOk && observer != nullptr) {
      observer->notify(asSubject(), message->asMessage());
      observer->release();
    }
  }
  signalNow(message->asMessage());
  message->release();
}

void AliasParam::signalNow(IMessage* message) { signalTo(asSubject(), message); }

void AliasParam::resignal(IMessage* message) {
  if ((aliasState & feedbackNeeded) != 0 && controller != nullptr) {
    IObserver* observer = nullptr;
    if (queryInterfaceOf(controller, &observer) == kResultOk && observer != nullptr) {
      observer->notify(asSubject(), message);
      observer->release();
    }
  }
  signalNow(message);
}

void AliasParam::notify(ISubject* subject, IMessage* message) {
  // Drops late messages from a previous original too, because originalSubject no longer names it.
  if (message == nullptr || subject == nullptr || subject != originalSubject) {
    return;
  }
  // Not passed on as it is, because with the alias as sender "destroyed" would say that the alias
  // is gone. Observers get "changed" from setOriginal() first and originalDestroyed second, when
  // hasOriginal() already answers false.
  if (isMessageID(*message, Ids::destroyed)) {
    setOriginal(nullptr);
    if (auto* gone = new Message(AppIds::originalDestroyed)) {
      signalNow(gone->asMessage());
      gone->release();
    }
    return;
  }
  // Keeps the message alive should an observer drop the original meanwhile.
  message->retain();
  resignal(message);
  message->release();
}

// Script

bool AliasParam::getProperty(Variant& result, const MutableCString& property) const {
  IScriptObject* script = nullptr;
  if (queryInterfaceOf(original, &script) != kResultOk || script == nullptr) {
    return false;
  }
  const bool handled = script->getProperty(result, property);
  script->release();
  return handled;
}

bool AliasParam::setProperty(const MutableCString& property, const Variant& input) {
  IScriptObject* script = nullptr;
  if (queryInterfaceOf(original, &script) != kResultOk || script == nullptr) {
    return false;
  }
  const bool handled = script->setProperty(property, input);
  script->release();
  return handled;
}

// The alias's own names are caught first, so in a chain of aliases a script's setOriginal changes
// the one it was called on, not one further down.
bool AliasParam::invokeMethod(Variant& result, IMessage& call) {
  const char* method = call.getID();
  if (std::strcmp(method, "setOriginal") == 0) {
    IParameter* parameter = nullptr;
    const VariantRecord& argument = call.getArg(0);
    // An argument that is no object, or an object that is no parameter, leaves null and so takes
    // the original away.
    if (argument.valueType() == VariantRecord::kObject) {
      queryInterfaceOf(argument.object, &parameter);
    }
    setOriginal(parameter);
    // setOriginal() keeps no reference, so the one from the query is given back here.
    if (parameter != nullptr) {
      parameter->release();
    }
    return true;
  }
  if (std::strcmp(method, "hasOriginal") == 0) {
    result.setInt(hasOriginal() ? 1 : 0);
    return true;
  }
  if (std::strcmp(method, "setFeedbackNeeded") == 0) {
    setState(feedbackNeeded, borrowedCopy(call.getArg(0)).asBool());
    return true;
  }
  IScriptObject* script = nullptr;
  if (queryInterfaceOf(original, &script) != kResultOk || script == nullptr) {
    return false;
  }
  const bool handled = script->invokeMethod(result, call);
  script->release();
  return handled;
}

// IParameter: value operations go to the original; without one they answer
// what an unset control shows.

int AliasParam::getType() const { return original != nullptr ? original->getType() : 0; }

bool AliasParam::isEnabled() const { return original != nullptr && original->isEnabled(); }

void AliasParam::enable(bool on) {
  if (original != nullptr) {
    original->enable(on);
  }
}

bool AliasParam::getState(uint32_t mask) const {
  if (isOwnState(mask)) {
    return (aliasState & mask) != 0;
  }
  if (original == nullptr) {
    // With no original, stateFlag20 is the one foreign bit that reads as set.
    return mask == stateFlag20;
  }
  return original->getState(mask);
}

void AliasParam::setState(uint32_t mask, bool on) {
  if (isOwnState(mask)) {
    aliasState = on ? (aliasState | mask) : (aliasState & ~mask);
    return;
  }
  if (original != nullptr) {
    original->setState(mask, on);
  }
}

int AliasParam::getUserValue() const { return original != nullptr ? original->getUserValue() : 0; }

void AliasParam::setUserValue(int value) {
  if (original != nullptr) {
    original->setUserValue(value);
  }
}

// Stays with the alias: the original keeps the controller and tag it has. The controller is not
// retained.
void AliasParam::connect(IParamObserver* newController, int newTag) {
  controller = newController;
  tag = newTag;
}

// Left to the original. The alias's own controller is not called here; it hears of the original's
// messages through resignal() if feedbackNeeded is set.
void AliasParam::notifyController() {
  if (original != nullptr) {
    original->notifyController();
  }
}

void AliasParam::beginEdit() {
  if (original != nullptr) {
    original->beginEdit();
  }
}

void AliasParam::endEdit() {
  if (original != nullptr) {
    original->endEdit();
  }
}

// Asks on instead of returning the member, so a chain of aliases A, B and a parameter P ends with
// P's own answer; null if the last alias has no original.
IParameter* AliasParam::getOriginal() { return original != nullptr ? original->getOriginal() : nullptr; }

IUnknown* AliasParam::resolve() { return original != nullptr ? original->resolve() : nullptr; }

Variant AliasParam::getValue() const { return original != nullptr ? original->getValue() : intValue(0); }

void AliasParam::setValue(const Variant& value, bool update) {
  if (original != nullptr) {
    original->setValue(value, update);
  }
}

Variant AliasParam::getMin() const { return original != nullptr ? original->getMin() : intValue(0); }

// Together with the minimum of 0 this makes an empty range, as the maximum lies below the minimum.
Variant AliasParam::getMax() const { return original != nullptr ? original->getMax() : intValue(-1); }

// Sets the limit in the original itself, so other aliases of it see the change too.
void AliasParam::setMin(const Variant& value) {
  if (original != nullptr) {
    original->setMin(value);
  }
}

void AliasParam::setMax(const Variant& value) {
  if (original != nullptr) {
    original->setMax(value);
  }
}

Variant AliasParam::getDefault() const { return original != nullptr ? original->getDefault() : intValue(0); }

void AliasParam::setDefault(const Variant& value) {
  if (original != nullptr) {
    original->setDefault(value);
  }
}

Variant AliasParam::boundValue(const Variant& value) const {
  return original != nullptr ? original->boundValue(value) : intValue(0);
}

bool AliasParam::canIncrement() const { return original != nullptr && original->canIncrement(); }

int AliasParam::getPrecision() const { return original != nullptr ? original->getPrecision() : 1; }

bool AliasParam::setPrecision(int steps) { return original != nullptr && original->setPrecision(steps); }

void AliasParam::increment() {
  if (original != nullptr) {
    original->increment();
  }
}

void AliasParam::decrement() {
  if (original != nullptr) {
    original->decrement();
  }
}

void AliasParam::takeValue(IParameter* other, bool update) {
  if (original != nullptr) {
    original->takeValue(other, update);
  }
}

float AliasParam::getNormalized() const { return original != nullptr ? original->getNormalized() : 0.0f; }

void AliasParam::setNormalized(float position, bool update) {
  if (original != nullptr) {
    original->setNormalized(position, update);
  }
}

float AliasParam::normalize(const Variant& value) const {
  return original != nullptr ? original->normalize(value) : 0.0f;
}

// Empty without an original, unlike getValue(), which then answers the integer 0.
Variant AliasParam::denormalize(float position) const {
  return original != nullptr ? original->denormalize(position) : Variant();
}

IParamCurve* AliasParam::getCurve() const { return original != nullptr ? original->getCurve() : nullptr; }

void AliasParam::setCurve(IParamCurve* newCurve) {
  if (original != nullptr) {
    original->setCurve(newCurve);
  }
}

Formatter* AliasParam::getFormatter() const { return original != nullptr ? original->getFormatter() : nullptr; }

void AliasParam::setFormatter(Formatter* newFormatter) {
  if (original != nullptr) {
    original->setFormatter(newFormatter);
  }
}

void AliasParam::formatValue(String& out, const Variant& value) const {
  if (original != nullptr) {
    original->formatValue(out, value);
  } else {
    out = String();
  }
}

bool AliasParam::toString(String& out) const {
  if (original != nullptr) {
    return original->toString(out);
  }
  out = String();
  // True even without an original: the empty text counts as an answer, not as a failure.
  return true;
}

void AliasParam::fromString(const String& text, bool update) {
  if (original != nullptr) {
    original->fromString(text, update);
  }
}

}  // namespace QEL
