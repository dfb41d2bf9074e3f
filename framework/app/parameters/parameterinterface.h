// IParameter: the one interface through which views, containers, aliases and
// the application drive a parameter, a named, typed and observable value.
// Getters of values hand out a Variant by value; pointers handed out carry
// no reference.
#pragma once

#include <cstdint>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"
#include "qel/base.h"

namespace QEL {

class Formatter;
class IParamCurve;
class IParamObserver;

class IParameter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x0A9A3DD8, 0x1262, 0x4152, 0xBEFA, 0xCDCB8D1A1EF6);

  // Type codes answered by getType (8 is not used).
  enum Type : int {
    kToggle = 0,
    kInteger = 1,
    kFloat = 2,
    kString = 3,
    kList = 4,
    kCommand = 5,
    kColor = 6,
    kImage = 7,
    kScroll = 9,
    kTextModel = 10,
  };

  // Bits of the state word (getState / setState).
  static constexpr uint32_t notifyBeforeChange = 0x2;     // controller hears of a change before it is stored
  static constexpr uint32_t signalAlways = 0x4;           // setting the same value signals as well
  static constexpr uint32_t bipolar = 0x8;                // float stepping is symmetric around the centre
  static constexpr uint32_t reverse = 0x10;               // the position runs from the maximum down
  static constexpr uint32_t stateFlag20 = 0x20;           // kept for the views; an alias without original has it
  static constexpr uint32_t wrapAround = 0x40;            // float stepping past an end goes on at the other
  static constexpr uint32_t storable = 0x80;              // the container stores and restores the parameter
  static constexpr uint32_t storeListValue = 0x100;       // storage and script values go through the list value
  static constexpr uint32_t scriptCreated = 0x400;        // added by a script
  static constexpr uint32_t rangeOnObjectChange = 0x800;  // a new held object also signals "rangeChanged"
  static constexpr uint32_t readOnly = 0x1000;            // the component reports it as not editable
  static constexpr uint32_t feedbackNeeded = 0x4000;      // "changed" and "rangeChanged" also go to the controller
  static constexpr uint32_t valueSetFlag = 0x8000;        // cleared by every setValue
  static constexpr uint32_t notifyWhenIdle = 0x10000;     // as notifyBeforeChange, but not while editing
  static constexpr uint32_t onOffValue = 0x1000000;       // value of the on/off switch
  static constexpr uint32_t onOffDefault = 0x2000000;     // default of the on/off switch
  static constexpr uint32_t disabled = 0x4000000;         // isEnabled is false while set
  static constexpr uint32_t editing = 0x8000000;          // between beginEdit and endEdit
  // Changing any of these through setState signals "changed": views draw them.
  static constexpr uint32_t signallingStates = bipolar | reverse | stateFlag20;

  virtual int getType() const = 0;                                  // 3
  virtual const MutableCString& getName() const = 0;                // 4
  virtual void setName(const MutableCString& name) = 0;             // 5
  virtual bool isEnabled() const = 0;                               // 6
  virtual void enable(bool state) = 0;                              // 7
  virtual bool getState(uint32_t mask) const = 0;                   // 8: any bit of the mask set
  virtual void setState(uint32_t mask, bool on) = 0;                // 9: all bits of the mask
  virtual int getUserValue() const = 0;                             // 10
  virtual void setUserValue(int value) = 0;                         // 11
  virtual void connect(IParamObserver* controller, int tag) = 0;    // 12: the controller is not retained
  virtual int getTag() const = 0;                                   // 13
  virtual IParamObserver* getController() const = 0;                // 14
  virtual void notifyController() = 0;                              // 15
  virtual void beginEdit() = 0;                                     // 16
  virtual void endEdit() = 0;                                       // 17
  virtual IParameter* getOriginal() = 0;                            // 18: the parameter behind any alias
  virtual IUnknown* resolve() = 0;                                  // 19: the application's object, or null
  virtual Variant getValue() const = 0;                             // 20
  virtual void setValue(const Variant& value, bool update) = 0;     // 21: update also tells the controller
  virtual Variant getMin() const = 0;                               // 22
  virtual Variant getMax() const = 0;                               // 23
  virtual void setMin(const Variant& value) = 0;                    // 24
  virtual void setMax(const Variant& value) = 0;                    // 25
  virtual Variant getDefault() const = 0;                           // 26
  virtual void setDefault(const Variant& value) = 0;                // 27
  virtual Variant boundValue(const Variant& value) const = 0;       // 28: converted and kept in range
  virtual bool canIncrement() const = 0;                            // 29
  virtual int getPrecision() const = 0;                             // 30: steps over the range
  virtual bool setPrecision(int steps) = 0;                         // 31: false when refused
  virtual void increment() = 0;                                     // 32
  virtual void decrement() = 0;                                     // 33
  virtual void takeValue(IParameter* other, bool update) = 0;       // 34
  virtual float getNormalized() const = 0;                          // 35
  virtual void setNormalized(float position, bool update) = 0;      // 36
  virtual float normalize(const Variant& value) const = 0;          // 37
  virtual Variant denormalize(float position) const = 0;            // 38
  virtual IParamCurve* getCurve() const = 0;                        // 39
  virtual void setCurve(IParamCurve* curve) = 0;                    // 40: retained
  virtual Formatter* getFormatter() const = 0;                      // 41
  virtual void setFormatter(Formatter* formatter) = 0;              // 42: retained
  virtual void formatValue(String& out, const Variant& value) const = 0;  // 43
  // 44: the current value as text. It also serves as the object's own
  // toString (the two operations share a signature); it answers true.
  virtual bool toString(String& out) const = 0;
  virtual void fromString(const String& text, bool update) = 0;     // 45

 protected:
  ~IParameter() = default;
};

}  // namespace QEL
