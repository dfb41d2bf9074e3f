/*
 * Implements the test parameters and builds the fixed tree that holds them. Setters store the
 * value and count the call in sets; when asked to update, the float and string paths tell the
 * owner first and the observers after. The list and curve variants hand out their extra interface
 * through queryInterface. TestTree keeps plain pointers to what it adds, so they are good only as
 * long as the root lives.
 */
#include "testtree.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "core/runtime/corefourcc.h"

namespace DeviceServerTests {

namespace {

constexpr uint32_t kShared = CoreParameter::kPersistent | CoreParameter::kPublish;

template <class Parameter>
Parameter* add(CoreComponent& component, Parameter* parameter) {
  // Without this flag setValue and setString would skip the owner and tell only the observers.
  parameter->setFlags(CoreParameter::kNotifyOwner);
  component.addParameter(parameter);
  return parameter;
}

TestParameter* add(CoreComponent& component, int32_t type, const char* name, uint32_t flags = kShared) {
  return add(component, new TestParameter(type, name, flags));
}

}  // namespace

TestParameter::TestParameter(int32_t type, const char* name, uint32_t descriptorFlags)
    : CoreParameter(Descriptor{type, name, descriptorFlags}) {}

void TestParameter::setValue(double value, bool update) {
  if (descriptor().type == kInteger) {
    // lround takes halves away from zero, so 2.5 is stored as 3 and -2.5 as -3. The early return
    // leaves real untouched and skips ++sets, since intValueChanged does that counting.
    setIntValue(int32_t(std::lround(value)));  // an integer parameter keeps its value as one
    return;
  }
  real = value;
  ++sets;
  if (update) {
    if (owner() != nullptr && (flags() & kNotifyOwner) != 0) {
      owner()->parameterChanged(this, CoreParameterObserver::kValueChanged);
    }
    notifyObservers(CoreParameterObserver::kValueChanged);
  }
}

// The buffer must have room for kStringCapacity bytes; longer text is cut to fit, terminator
// included.
void TestParameter::readString(char* buffer) const { std::snprintf(buffer, kStringCapacity, "%s", text.c_str()); }

void TestParameter::setString(const char* value, bool update) {
  text = value != nullptr ? value : "";
  ++sets;
  if (update) {
    if (owner() != nullptr && (flags() & kNotifyOwner) != 0) {
      owner()->parameterChanged(this, CoreParameterObserver::kValueChanged);
    }
    notifyObservers(CoreParameterObserver::kValueChanged);
  }
}

TestListParameter::TestListParameter(const char* name, std::vector<std::string> entries)
    : TestParameter(CoreParameter::kFloat, name, kShared), entries_(std::move(entries)) {
  // The value serves as an index, so three entries give a range of 0 to 2. Converting before
  // subtracting makes an empty list give -1 instead of a wrapped size_t.
  high = double(entries_.size()) - 1;
}

void* TestListParameter::queryInterface(uint32_t code) {
  // The cast matters: the CoreListParameter base lies at its own address within the object, and a
  // void pointer can't be adjusted later.
  return code == coreFourCC("LPar") ? static_cast<CoreListParameter*>(this) : TestParameter::queryInterface(code);
}

const char* TestListParameter::entryText(int32_t index) const {
  return index >= 0 && index < entryCount() ? entries_[size_t(index)].c_str() : nullptr;
}

TestCurveParameter::TestCurveParameter(const char* name, const char* curve, double middle)
    : TestParameter(CoreParameter::kFloat, name, kShared), curve_(curve), middle_(middle) {}

void* TestCurveParameter::queryInterface(uint32_t code) {
  return code == coreFourCC("NPar") ? static_cast<CoreCurveParameter*>(this) : TestParameter::queryInterface(code);
}

TestTree::TestTree(CoreComponent& root) {
  volume = add(root, CoreParameter::kFloat, "volume");
  // Starting values are written straight to the fields, so sets stays untouched and nobody is
  // notified.
  volume->high = 10;
  volume->fallback = 5;
  volume->real = 5;
  volume->unit = "dB";
  preset = add(root, CoreParameter::kInteger, "preset");
  preset->integer = 2;
  title = add(root, CoreParameter::kString, "title");
  title->text = "Clean";
  voicing = add(root, new TestListParameter("voicing", {"Clean", "Crunch", "Lead"}));
  // Selects the entry at index 1, "Crunch".
  voicing->real = 1;
  // An explicit flags argument replaces the default, so kShared has to be repeated here.
  secret = add(root, CoreParameter::kFloat, "secret", kShared | CoreParameter::kPrivate);
  secret->real = 0.25;
  locked = add(root, CoreParameter::kFloat, "locked");
  locked->isEnabled = false;
  locked->real = 0.5;

  amp = new DeviceServerComponent("amp");
  gain = add(*amp, new TestCurveParameter("gain", "log", 0.25));
  gain->real = 0.5;
  channel = add(*amp, CoreParameter::kInteger, "channel");
  channel->integer = 1;
  eq = new DeviceServerComponent("eq");
  bass = add(*eq, CoreParameter::kFloat, "bass");
  bass->real = 0.25;
  treble = add(*eq, CoreParameter::kFloat, "treble");
  treble->real = 0.75;
  amp->addChild(eq);
  root.addChild(amp);

  fx = new DeviceServerComponent("fx");
  delay = add(*fx, CoreParameter::kFloat, "delay");
  delay->real = 0.125;
  fxName = add(*fx, CoreParameter::kString, "name");
  fxName->text = "Echo";
  root.addChild(fx);
}

// The paths are written by hand: a parameter added to the constructor needs its entry here too.
std::vector<std::pair<std::string, TestParameter*>> TestTree::all() const {
  return {{"volume", volume},      {"preset", preset},       {"title", title},    {"voicing", voicing}, {"secret", secret},
          {"locked", locked},      {"amp/gain", gain},       {"amp/channel", channel},
          {"amp/eq/bass", bass},   {"amp/eq/treble", treble}, {"fx/delay", delay}, {"fx/name", fxName}};
}

}  // namespace DeviceServerTests
