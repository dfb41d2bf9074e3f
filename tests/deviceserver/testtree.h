// A device's state as the tests give it to a device server: parameters of
// every kind (float with range and units, integer, string, list, private,
// disabled) on the server itself and on nested components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data/coreparameter.h"
#include "core/server/deviceservercomponent.h"

namespace DeviceServerTests {

// One parameter class serves every kind: the descriptor's type says which
// value the tree reads.
class TestParameter : public CoreParameter {
 public:
  TestParameter(int32_t type, const char* name, uint32_t descriptorFlags);

  bool enabled() const override { return isEnabled; }
  bool isNumeric() const override { return descriptor().type != kString; }
  double minimum() const override { return low; }
  double maximum() const override { return high; }
  double defaultValue() const override { return fallback; }
  double value() const override { return descriptor().type == kInteger ? integer : real; }
  void setValue(double value, bool update) override;
  void stepUp(int32_t count) override { setValue(real + count, true); }
  void stepDown(int32_t count) override { setValue(real - count, true); }
  void readString(char* buffer) const override;
  void setString(const char* text, bool update) override;
  int32_t intValue() const override { return integer; }
  const char* units() const override { return unit.c_str(); }

  double real = 0;
  int32_t integer = 0;
  std::string text;
  std::string unit;
  double low = 0, high = 1, fallback = 0;
  bool isEnabled = true;
  int sets = 0;  // every setValue, setString or integer change that reached it

 protected:
  void storeIntValue(int32_t value) override { integer = value; }
  void intValueChanged() override { ++sets; }
};

// A list parameter with entries of its own.
class TestListParameter : public TestParameter, public CoreListParameter {
 public:
  TestListParameter(const char* name, std::vector<std::string> entries);
  void* queryInterface(uint32_t code) override;
  int32_t entryCount() const override { return int32_t(entries_.size()); }
  const char* entryText(int32_t index) const override;
  const void* sharedTable() const override { return nullptr; }

 private:
  std::vector<std::string> entries_;
};

// A float parameter with a response curve.
class TestCurveParameter : public TestParameter, public CoreCurveParameter {
 public:
  TestCurveParameter(const char* name, const char* curve, double middle);
  void* queryInterface(uint32_t code) override;
  const char* curveName() const override { return curve_.c_str(); }
  double curveMiddle() const override { return middle_; }

 private:
  std::string curve_;
  double middle_;
};

// The tree:
//   (server)  volume float 0..10 "dB", preset integer, title string,
//             voicing list (Clean, Crunch, Lead), secret (private), locked (disabled)
//   amp       gain float with curve "log" middle 0.25, channel integer
//   amp/eq    bass float, treble float
//   fx        delay float, name string
struct TestTree {
  TestParameter* volume;
  TestParameter* preset;
  TestParameter* title;
  TestListParameter* voicing;
  TestParameter* secret;
  TestParameter* locked;
  DeviceServerComponent* amp;
  TestCurveParameter* gain;
  TestParameter* channel;
  DeviceServerComponent* eq;
  TestParameter* bass;
  TestParameter* treble;
  DeviceServerComponent* fx;
  TestParameter* delay;
  TestParameter* fxName;

  // Fills the root (the server) with the parameters and children above;
  // the root owns them all.
  explicit TestTree(CoreComponent& root);

  // Every parameter with its path as a client names it.
  std::vector<std::pair<std::string, TestParameter*>> all() const;
};

}  // namespace DeviceServerTests
