/*
 * Holds the behaviour that parameters share, with an on/off value kept as a bit of the state word.
 * Steps, positions, texts and values taken from another parameter all end in the virtual setValue.
 * There a value is bounded, passes prepareValueChange, is stored, and is announced by
 * completeValueChange. Observers hear through the signal handler, while the controller gets direct
 * calls when update is set or the state asks for feedback. The controller is a bare pointer; curve
 * and formatter are held by reference.
 */
#include "app/parameters/parameter.h"

#include "app/identifiers/applicationidentifiers.h"
#include "app/parameters/extensionprovider.h"
#include "app/curves/paramcurveinterface.h"
#include "app/parameters/parameterresolver.h"
#include "app/parameters/parametervalues.h"
#include "app/parameters/paramobserver.h"
#include "foundation/formatters/formatter.h"
#include "foundation/messaging/message.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/object/systemidentifiers.h"
#include "qel/system.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(Parameter, Object, nullptr);

Parameter::Parameter(const MutableCString& initialName) : name(initialName) {}

Parameter::Parameter(const Parameter& other)
    : Object(other),
      IParameter(),
      tag(other.tag),
      state(other.state),
      userValue(other.userValue),
      name(other.name),
      curve(other.curve),
      formatter(other.formatter) {
  // The initializers copied bare pointers, and both destructors will release them, so the copy
  // needs references of its own.
  if (curve != nullptr) {
    curve->retain();
  }
  if (formatter != nullptr) {
    formatter->retain();
  }
}

Parameter::~Parameter() {
  // This goes first, while name, curve and formatter are still valid. Subclass parts are already
  // gone, so an observer that calls back reaches Parameter's own virtual methods.
  signalNow(Ids::destroyed);
  // Whatever is still queued for this subject or observer must never reach it.
  forgetSignals();
  releaseAndClear(formatter);
  releaseAndClear(curve);
}

tresult Parameter::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (interfaceId == IParameter::iid) {
    retain();
    *obj = static_cast<IParameter*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void Parameter::signalChanged() {
  signalToController(Ids::changed);
  QELGetSignalHandler()->changed(asSubject());
}

void Parameter::rangeChanged() {
  signalToController(AppIds::rangeChanged);
  signalNow(AppIds::rangeChanged);
}

void Parameter::signal(IMessage* message) {
  if (message == nullptr) {
    return;
  }
  // The sender keeps its message; the queue takes over the copy.
  auto* copy = new Message(*message);
  if (copy != nullptr) {
    deferSignal(copy->asMessage());
  }
}

void Parameter::signalToController(const MutableCString& messageId) {
  // The update flag plays no part here: with feedbackNeeded set, even setValue(x, false) reaches
  // the controller, as an observer message instead of paramChanged.
  if ((state & feedbackNeeded) == 0 || controller == nullptr) {
    return;
  }
  IObserver* observer = nullptr;
  if (queryInterfaceOf(controller, &observer) != kResultOk || observer == nullptr) {
    return;
  }
  if (auto* message = new Message(messageId)) {
    observer->notify(asSubject(), message->asMessage());
    message->release();
  }
  observer->release();
}

void Parameter::signalNow(const MutableCString& messageId) {
  if (auto* message = new Message(messageId)) {
    QELGetSignalHandler()->signal(asSubject(), message->asMessage());
    message->release();
  }
}

void Parameter::setName(const MutableCString& newName) { name = newName; }

void Parameter::enable(bool on) {
  if (on == isEnabled()) {
    return;
  }
  // The bit has the opposite sense of the argument. It is not among signallingStates, so
  // setState(disabled, ...) changes isEnabled without a signal, whereas this method sends one.
  changeState(disabled, !on);
  signalChanged();
}

void Parameter::changeState(uint32_t mask, bool on) {
  if (on) {
    state |= mask;
  } else {
    state &= ~mask;
  }
}

void Parameter::setState(uint32_t mask, bool on) {
  if (on == getState(mask)) {
    return;
  }
  changeState(mask, on);
  if ((mask & signallingStates) != 0) {
    signalChanged();
  }
}

void Parameter::setUserValue(int newValue) {
  if (newValue == userValue) {
    return;
  }
  userValue = newValue;
  signalChanged();
}

void Parameter::connect(IParamObserver* newController, int newTag) {
  // notifyController, the edit calls and resolve use this bare pointer later, so the controller
  // must outlive the connection or be replaced by another connect.
  controller = newController;
  tag = newTag;
}

void Parameter::notifyController() {
  if (controller != nullptr) {
    controller->paramChanged(this);
  }
}

void Parameter::beginEdit() {
  // The bit is set before anyone is told, so callbacks already see the edit. It is a flag and not
  // a count: one endEdit ends any number of beginEdit calls.
  changeState(editing, true);
  if (controller != nullptr) {
    controller->paramEdit(this, true);
  }
  signalNow(AppIds::beginEdit);
}

void Parameter::endEdit() {
  changeState(editing, false);
  if (controller != nullptr) {
    controller->paramEdit(this, false);
  }
  signalNow(AppIds::endEdit);
}

IUnknown* Parameter::resolve() {
  if (controller == nullptr) {
    return nullptr;
  }
  IParameterResolver* resolver = nullptr;
  // The controller is asked for the resolver first; only if it has none is its extension provider
  // tried.
  if (queryInterfaceOf(controller, &resolver) != kResultOk || resolver == nullptr) {
    IExtensionProvider* provider = nullptr;
    if (queryInterfaceOf(controller, &provider) != kResultOk || provider == nullptr) {
      return nullptr;
    }
    queryInterfaceOf(provider->getExtension(Ids::Resolver), &resolver);
    provider->release();
    // Success is judged by the pointer alone, which stays null when the provider's extension
    // offers no resolver.
    if (resolver == nullptr) {
      return nullptr;
    }
  }
  IUnknown* resolved = resolver->resolve(getOriginal());
  resolver->release();
  return resolved;
}

bool Parameter::prepareValueChange(bool unchanged, bool update) {
  // Observers and the controller may drop the last reference to this
  // parameter while they hear of the change.
  const SharedPtr<Parameter> keepAlive(this);
  changeState(valueSetFlag, false);
  if (unchanged) {
    if ((state & signalAlways) != 0) {
      signalChanged();
      if (update) {
        notifyController();
      }
    }
    return false;
  }
  // An early call comes in addition to the one in completeValueChange. With notifyWhenIdle, a
  // switch going from 0 to 1 outside an edit calls paramChanged twice, first while getValue still
  // answers 0, then with 1. During an edit only the second call is made.
  const bool early = (state & notifyBeforeChange) != 0 ||
                     ((state & notifyWhenIdle) != 0 && (state & editing) == 0);
  if (update && early) {
    notifyController();
  }
  return true;
}

void Parameter::completeValueChange(bool update) {
  // Without this reference, an observer that drops the last one during signalChanged would leave
  // notifyController running on a deleted object.
  const SharedPtr<Parameter> keepAlive(this);
  signalChanged();
  if (update) {
    notifyController();
  }
}

Variant Parameter::getValue() const { return intValue((state & onOffValue) != 0 ? 1 : 0); }

void Parameter::setValue(const Variant& input, bool update) {
  // Bounding comes before the comparison, so 5 sent to a switch that is already on becomes 1 and
  // counts as unchanged.
  const bool on = integerOf(boundValue(input)) != 0;
  if (prepareValueChange(on == ((state & onOffValue) != 0), update)) {
    changeState(onOffValue, on);
    completeValueChange(update);
  }
}

Variant Parameter::getMin() const { return intValue(0); }

Variant Parameter::getMax() const { return intValue(1); }

Variant Parameter::getDefault() const { return intValue((state & onOffDefault) != 0 ? 1 : 0); }

void Parameter::setDefault(const Variant& input) { changeState(onOffDefault, integerOf(input) != 0); }

Variant Parameter::boundValue(const Variant& input) const {
  const int64_t v = integerOf(input);
  return intValue(v < 0 ? 0 : (v > 1 ? 1 : v));
}

void Parameter::increment() {
  const int64_t current = integerOf(getValue());
  // At the maximum nothing happens at all, not even a signal with signalAlways, because setValue
  // is not reached.
  if (current < integerOf(getMax())) {
    setValue(intValue(current + 1), true);
  }
}

void Parameter::decrement() {
  const int64_t current = integerOf(getValue());
  if (current > integerOf(getMin())) {
    setValue(intValue(current - 1), true);
  }
}

void Parameter::takeValue(IParameter* other, bool update) {
  if (other == nullptr) {
    return;
  }
  if (getType() == kString) {
    setValue(other->getValue(), update);
    return;
  }
  // Ranges of different types (an int range against a double one) are never
  // the same, so such values travel as positions.
  if (isSameValue(getMin(), other->getMin()) && isSameValue(getMax(), other->getMax())) {
    setValue(other->getValue(), update);
  } else {
    setNormalized(other->getNormalized(), update);
  }
}

float Parameter::normalize(const Variant& input) const {
  const double low = doubleOf(getMin());
  const double high = doubleOf(getMax());
  // An empty or inverted range would divide by zero or flip the position, so it answers 0. In a
  // range of 20 to 120, 45 gives 25 / 100 = 0.25, and 130 is cut to 1.
  if (!(high > low)) {
    return 0.0f;
  }
  const double position = (doubleOf(input) - low) / (high - low);
  return static_cast<float>(position < 0.0 ? 0.0 : (position > 1.0 ? 1.0 : position));
}

Variant Parameter::denormalize(float position) const {
  const double low = doubleOf(getMin());
  const double high = doubleOf(getMax());
  if (!(high > low)) {
    return floatValue(0.0);
  }
  // The position is not clamped here: 1.5 on the switch gives 1.5, which setValue then bounds to
  // 1.
  return floatValue((high - low) * position + low);
}

void Parameter::setCurve(IParamCurve* newCurve) {
  if (newCurve == curve) {
    return;
  }
  // The curve is only held and announced by this class; normalize and denormalize stay linear
  // whatever is set.
  assignRetained(curve, newCurve);
  signalChanged();
}

void Parameter::setFormatter(Formatter* newFormatter) {
  if (newFormatter == formatter) {
    return;
  }
  assignRetained(formatter, newFormatter);
  signalChanged();
}

bool Parameter::formatWithFormatter(String& out, const Variant& input) const {
  if (formatter == nullptr) {
    return false;
  }
  // A normalized formatter expects a position: 5 in a range of 0 to 10 is printed from 0.5, not
  // from 5.
  if ((formatter->getFlags() & Formatter::kNormalized) != 0) {
    formatter->print(out, floatValue(normalize(input)));
  } else {
    formatter->print(out, input);
  }
  return true;
}

void Parameter::formatValue(String& out, const Variant& input) const {
  if (formatWithFormatter(out, input)) {
    return;
  }
  String text;
  input.toText(text);
  out.append(text);
}

bool Parameter::toString(String& out) const {
  formatValue(out, getValue());
  return true;
}

bool Parameter::scanWithFormatter(const String& text, bool update) {
  if (formatter == nullptr) {
    return false;
  }
  Variant scanned;
  // A text that the formatter cannot scan leaves the value alone. The answer is still true, which
  // keeps fromString from trying its own parsing.
  if (formatter->scan(scanned, text)) {
    if ((formatter->getFlags() & Formatter::kNormalized) != 0) {
      setNormalized(static_cast<float>(doubleOf(scanned)), update);
    } else {
      setValue(scanned, update);
    }
  }
  return true;
}

void Parameter::fromString(const String& text, bool update) {
  if (scanWithFormatter(text, update)) {
    return;
  }
  Variant parsed;
  parsed.parse(text);
  // Only a number equal to 1 switches on. A parsed 2 switches off, although setValue with 2 would
  // be bounded to on.
  setValue(intValue(integerOf(parsed) == 1 ? 1 : 0), update);
}

}  // namespace QEL
