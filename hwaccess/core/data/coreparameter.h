#pragma once

#include <cstdint>
#include <string_view>

#include "core/runtime/corefourcc.h"
#include "core/runtime/coreunknown.h"
#include "core/runtime/corevector.h"

class CoreParameter;

// Told about parameter changes: slot 1 of the component's observer face.
class CoreParameterObserver {
public:
  enum ChangeKind : int32_t { kValueChanged = 3 };
  virtual ~CoreParameterObserver() = default;
  virtual void parameterChanged(CoreParameter* parameter, int32_t kind) = 0;
};

// The face a numeric parameter with a response curve answers 'NPar' with.
class CoreCurveParameter {
public:
  virtual ~CoreCurveParameter() = default;
  virtual const char* curveName() const = 0;
  virtual double curveMiddle() const = 0;
};

// The face a list parameter answers 'LPar' with: its entries are texts
// numbered from 0.
class CoreListParameter {
public:
  virtual ~CoreListParameter() = default;
  virtual int32_t entryCount() const = 0;
  // Null for an index outside 0 .. entryCount() - 1.
  virtual const char* entryText(int32_t index) const = 0;
  // The table shared with other lists that the entries come from, or null
  // when the list supplies its entries itself. Lists with the same table and
  // entry count show the same entries.
  virtual const void* sharedTable() const = 0;
};

// The name hash the component tree finds parameters by: 5381, then
// hash * 33 + each byte as a signed character; an absent name hashes to 0.
uint32_t coreParameterNameHash(const char* name);

// What the component tree requires of a parameter. Concrete parameters
// supply storage, ranges and formatting; an integer parameter gets its
// change handling from setIntValue.
class CoreParameter : public CoreUnknown {
public:
  enum Type : int32_t { kFloat = 3, kString = 4, kInteger = 6 };
  enum DescriptorFlag : uint32_t { kPersistent = 2, kPrivate = 4, kPublish = 16 };
  enum Flag : uint32_t { kNotifyOwner = 8 };
  struct Descriptor {
    int32_t type;
    const char* name;
    uint32_t flags;
  };
  static constexpr int kStringCapacity = 256;

  explicit CoreParameter(const Descriptor& descriptor)
      : descriptor_(descriptor), nameHash_(coreParameterNameHash(descriptor.name)), observers_(5) {}

  void* queryInterface(uint32_t code) override;

  const Descriptor& descriptor() const { return descriptor_; }
  const char* name() const { return descriptor_.name ? descriptor_.name : ""; }
  uint32_t nameHash() const { return nameHash_; }
  bool isPersistent() const { return descriptor_.flags & kPersistent; }
  CoreParameterObserver* owner() const { return owner_; }
  void setOwner(CoreParameterObserver* owner) { owner_ = owner; }
  uint32_t flags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }

  void addObserver(CoreParameterObserver* observer) { observers_.append(observer); }
  void removeObserver(CoreParameterObserver* observer);
  // Calls every observer in order, over a copy of the list, so observers
  // may detach while being told.
  void notifyObservers(int32_t kind);

  // Operations the tree and the device server call.
  virtual bool enabled() const { return true; }
  virtual bool isNumeric() const { return descriptor_.type != kString; }
  virtual double minimum() const { return 0.0; }
  virtual double maximum() const { return 1.0; }
  virtual double defaultValue() const { return 0.0; }
  virtual double valueForSaving() const { return value(); }
  virtual double value() const { return 0.0; }
  virtual void setValue(double, bool /*update*/) {}
  virtual void stepUp(int32_t) {}
  virtual void stepDown(int32_t) {}
  // Writes the text, NUL-terminated, into at most kStringCapacity bytes.
  virtual void readString(char* buffer) const { buffer[0] = 0; }
  // A null text stands for an absent one.
  virtual void setString(const char*, bool /*update*/) {}
  virtual void setValueOnLoad(double value) { setValue(value, true); }
  virtual int32_t intValue() const { return 0; }
  // The unit a value is shown in; empty when it has none.
  virtual const char* units() const { return ""; }

  // Stores an integer value when it differs from the current one, then
  // calls the change hook, tells the owner (with kNotifyOwner) and the
  // observers.
  void setIntValue(int32_t value);

protected:
  virtual void storeIntValue(int32_t) {}
  virtual void intValueChanged() {}

private:
  Descriptor descriptor_;
  uint32_t nameHash_;
  CoreParameterObserver* owner_ = nullptr;
  uint32_t flags_ = 0;
  CoreVector<CoreParameterObserver*> observers_;
};
