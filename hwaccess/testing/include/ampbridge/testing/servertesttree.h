// A component tree for tests of the device server: parameters of every type
// (float with a curve and units, lists with their own entries and with a
// shared table, integer, string, private, disabled) in nested components.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/data/coreparameter.h"
#include "core/runtime/corefourcc.h"
#include "core/server/deviceservercomponent.h"

namespace servertest {

class TestParameter : public CoreParameter {
 public:
  TestParameter(int32_t type, const char* name, uint32_t flags) : CoreParameter(Descriptor{type, name, flags}) {}

  bool enabled() const override { return isEnabled; }
  bool isNumeric() const override { return descriptor().type == kFloat; }
  double minimum() const override { return low; }
  double maximum() const override { return high; }
  double defaultValue() const override { return fallback; }
  double value() const override { return real; }
  void setValue(double v, bool) override {
    if (descriptor().type == kInteger) {
      setIntValue(int32_t(std::lround(v)));
      return;
    }
    if (v == real) return;
    real = v;
    changed();
  }
  void stepUp(int32_t n) override { setValue(real + n, true); }
  void stepDown(int32_t n) override { setValue(real - n, true); }
  void readString(char* buffer) const override { std::snprintf(buffer, kStringCapacity, "%s", text.c_str()); }
  void setString(const char* t, bool) override {
    text = t ? t : "";
    changed();
  }
  void setValueOnLoad(double v) override { real = v; }
  int32_t intValue() const override { return integer; }
  const char* units() const override { return unit.c_str(); }

  // Tells the owner and the observers of a change, as a concrete parameter would.
  void changed(int32_t kind = CoreParameterObserver::kValueChanged) {
    if (owner()) owner()->parameterChanged(this, kind);
    notifyObservers(kind);
  }

  double real = 0;
  int32_t integer = 0;
  std::string text;
  std::string unit;
  double low = 0, high = 1, fallback = 0;
  bool isEnabled = true;

 protected:
  void storeIntValue(int32_t v) override { integer = v; }
};

class CurveParameter : public TestParameter, public CoreCurveParameter {
 public:
  using TestParameter::TestParameter;
  void* queryInterface(uint32_t code) override {
    if (code == coreFourCC("NPar")) return static_cast<CoreCurveParameter*>(this);
    return TestParameter::queryInterface(code);
  }
  const char* curveName() const override { return curve.c_str(); }
  double curveMiddle() const override { return middle; }
  std::string curve = "log";
  double middle = 0.25;
};

class ListParameter : public TestParameter, public CoreListParameter {
 public:
  // With a shared table, the entries are its first `count`.
  ListParameter(const char* name, uint32_t flags, std::vector<std::string> ownEntries,
                const std::vector<std::string>* shared = nullptr, int32_t count = 0)
      : TestParameter(kFloat, name, flags), entries(std::move(ownEntries)), table(shared), tableCount(count) {
    high = double(entryCount() - 1);
  }
  void* queryInterface(uint32_t code) override {
    if (code == coreFourCC("LPar")) return static_cast<CoreListParameter*>(this);
    return TestParameter::queryInterface(code);
  }
  int32_t entryCount() const override { return table ? tableCount : int32_t(entries.size()); }
  const char* entryText(int32_t index) const override {
    if (index < 0 || index >= entryCount()) return nullptr;
    return table ? (*table)[std::size_t(index)].c_str() : entries[std::size_t(index)].c_str();
  }
  const void* sharedTable() const override { return table; }

  std::vector<std::string> entries;
  const std::vector<std::string>* table;
  int32_t tableCount;
};

inline const std::vector<std::string>& sharedModels() {
  static const std::vector<std::string> models{"Tweed", "Plexi", "Recto", "Jazz"};
  return models;
}

constexpr uint32_t kSaved = CoreParameter::kPersistent;
constexpr uint32_t kPublished = CoreParameter::kPublish;

// server
//   amp: gain (curve, units), channel (own list), model (shared list),
//        voice (integer), patch (string), secret (private)
//     eq: bass, treble (disabled)
//   fx: reverb (shared list, same table as model), mix
struct TestTree {
  DeviceServerComponent* amp;
  DeviceServerComponent* eq;
  DeviceServerComponent* fx;
  CurveParameter* gain;
  ListParameter* channel;
  ListParameter* model;
  TestParameter* voice;
  TestParameter* patch;
  TestParameter* secret;
  TestParameter* bass;
  TestParameter* treble;
  ListParameter* reverb;
  TestParameter* mix;
};

// Builds the tree under root (the root takes everything over).
inline TestTree buildTestTree(CoreComponent& root) {
  TestTree t{};
  t.amp = new DeviceServerComponent("amp");
  t.gain = new CurveParameter(CoreParameter::kFloat, "gain", kSaved | kPublished);
  t.gain->real = 0.5;
  t.gain->unit = "dB";
  t.gain->high = 10;
  t.gain->fallback = 5;
  t.channel = new ListParameter("channel", kSaved | kPublished, {"Clean", "Crunch", "Lead"});
  t.model = new ListParameter("model", kSaved | kPublished, {}, &sharedModels(), 4);
  t.model->low = 1;  // the first model is not offered: a range goes out
  t.voice = new TestParameter(CoreParameter::kInteger, "voice", kSaved);
  t.voice->integer = 2;
  t.voice->setFlags(CoreParameter::kNotifyOwner);
  t.patch = new TestParameter(CoreParameter::kString, "patch", kSaved);
  t.patch->text = "Blues";
  t.secret = new TestParameter(CoreParameter::kFloat, "secret", kSaved | CoreParameter::kPrivate);
  for (CoreParameter* p : std::initializer_list<CoreParameter*>{t.gain, t.channel, t.model, t.voice, t.patch, t.secret})
    t.amp->addParameter(p);

  t.eq = new DeviceServerComponent("eq");
  t.bass = new TestParameter(CoreParameter::kFloat, "bass", kSaved | kPublished);
  t.treble = new TestParameter(CoreParameter::kFloat, "treble", kSaved | kPublished);
  t.treble->isEnabled = false;
  t.eq->addParameter(t.bass);
  t.eq->addParameter(t.treble);
  t.amp->addChild(t.eq);

  t.fx = new DeviceServerComponent("fx");
  t.reverb = new ListParameter("reverb", kPublished, {}, &sharedModels(), 4);
  t.mix = new TestParameter(CoreParameter::kFloat, "mix", kPublished);
  t.fx->addParameter(t.reverb);
  t.fx->addParameter(t.mix);

  root.addChild(t.amp);
  root.addChild(t.fx);
  return t;
}

}  // namespace servertest
