// Parameter: the base of every parameter class and itself the on/off switch
// (type 0). It carries what the family shares: name, tag, controller, state,
// curve and formatter, the change protocol, the normalized position and the
// script interface.
#pragma once

#include "app/parameters/parameterinterface.h"
#include "foundation/object/object.h"

namespace QEL {

class Parameter : public Object, public IParameter {
  QEL_DECLARE_CLASS(Parameter)
 public:
  static constexpr UID classUID = makeUID(0xB7856683, 0x5F77, 0x4C4C, 0xA10D, 0x4350E251BE66);

  explicit Parameter(const MutableCString& name = MutableCString());
  // The copy shares curve and formatter and has no controller.
  Parameter(const Parameter& other);
  Parameter& operator=(const Parameter&) = delete;

  // IUnknown: IParameter shares the object's one count.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // Object
  Object* clone() const override { return new Parameter(*this); }
  // Tells the controller first when it asked for feedback, then the observers, at once.
  void signalChanged() override;
  // Observers get a copy of the message later, from the signal handler's queue.
  void signal(IMessage* message) override;

  // The same as signalChanged with "rangeChanged", delivered at once.
  void rangeChanged();

  // IParameter
  int getType() const override { return kToggle; }
  const MutableCString& getName() const override { return name; }
  void setName(const MutableCString& newName) override;
  bool isEnabled() const override { return (state & disabled) == 0; }
  void enable(bool on) override;
  bool getState(uint32_t mask) const override { return (state & mask) != 0; }
  void setState(uint32_t mask, bool on) override;
  int getUserValue() const override { return userValue; }
  void setUserValue(int newValue) override;
  void connect(IParamObserver* newController, int newTag) override;
  int getTag() const override { return tag; }
  IParamObserver* getController() const override { return controller; }
  void notifyController() override;
  void beginEdit() override;
  void endEdit() override;
  IParameter* getOriginal() override { return this; }
  IUnknown* resolve() override;
  Variant getValue() const override;
  void setValue(const Variant& input, bool update) override;
  Variant getMin() const override;
  Variant getMax() const override;
  void setMin(const Variant&) override {}
  void setMax(const Variant&) override {}
  Variant getDefault() const override;
  void setDefault(const Variant& input) override;
  Variant boundValue(const Variant& input) const override;
  bool canIncrement() const override { return getType() != kString; }
  int getPrecision() const override { return 1; }
  bool setPrecision(int steps) override { return steps == 1; }
  void increment() override;
  void decrement() override;
  void takeValue(IParameter* other, bool update) override;
  float getNormalized() const override { return normalize(getValue()); }
  void setNormalized(float position, bool update) override { setValue(denormalize(position), update); }
  float normalize(const Variant& input) const override;
  Variant denormalize(float position) const override;
  IParamCurve* getCurve() const override { return curve; }
  void setCurve(IParamCurve* newCurve) override;
  Formatter* getFormatter() const override { return formatter; }
  void setFormatter(Formatter* newFormatter) override;
  void formatValue(String& out, const Variant& input) const override;
  bool toString(String& out) const override;
  void fromString(const String& text, bool update) override;

  // IScriptObject
  bool getProperty(Variant& result, const MutableCString& property) const override;
  bool setProperty(const MutableCString& property, const Variant& input) override;
  bool invokeMethod(Variant& result, IMessage& call) override;

  IParameter* asParameter() { return this; }

 protected:
  // Signals "destroyed" at once, then leaves every subscription.
  ~Parameter() override;

  // The change protocol that every setValue follows around storing:
  //   if (prepareValueChange(unchanged, update)) { store; completeValueChange(update); }
  // prepareValueChange clears valueSetFlag, handles an unchanged value
  // (signalling only with signalAlways) and tells the controller early when
  // the state asks for it; it answers whether the new value is to be stored.
  // Both keep the parameter alive while they signal: an observer may release
  // the last reference on "changed". A setter that goes on using the
  // parameter after either holds a reference of its own.
  bool prepareValueChange(bool unchanged, bool update);
  void completeValueChange(bool update);

  // Sets or clears the bits without any signal.
  void changeState(uint32_t mask, bool on);

  // Formatting and scanning through the formatter, which works on the
  // normalized value when its flags say so; false without a formatter.
  bool formatWithFormatter(String& out, const Variant& input) const;
  bool scanWithFormatter(const String& text, bool update);

  // The script's "setValue" and "value": by the parameter's type, numbers go
  // in directly and texts are read as numbers or else through fromString.
  void assignScriptValue(const Variant& input, bool update);

  int32_t tag = -1;
  uint32_t state = 0;
  int32_t userValue = 0;
  MutableCString name;
  IParamObserver* controller = nullptr;
  IParamCurve* curve = nullptr;
  Formatter* formatter = nullptr;

 private:
  void signalToController(const MutableCString& messageId);
  void signalNow(const MutableCString& messageId);
  void setCurveByName(const String& curveName);
};

}  // namespace QEL
