// AliasParam: a parameter with its own name, tag and controller whose value
// operations all go to another parameter, its original, which can be
// exchanged at any time. Views bound to the alias follow an exchange because
// the alias re-signals everything its original signals.
#pragma once

#include "app/parameters/aliasparameterinterface.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/object/object.h"

namespace QEL {

class AliasParam : public Object, public IParameter, public IAliasParameter {
  QEL_DECLARE_CLASS(AliasParam)
 public:
  static constexpr UID classUID = makeUID(0x249D8E02, 0xE1D6, 0x43E0, 0x8BE5, 0xA6C7DB57E0CE);
  // The argument of the "changed" message that announces a new original: 'Orig'.
  static constexpr int64_t kOriginalChanged = 0x4F726967;

  explicit AliasParam(const MutableCString& name = MutableCString());
  // The copy stands for the same original and observes it, so that it lets
  // go of the original when that is destroyed.
  AliasParam(const AliasParam& other);
  AliasParam& operator=(const AliasParam&) = delete;

  // Fills the class record's method table with the alias's own methods and
  // those of the parameter classes it may stand for; answers true. Runs once
  // from the start-up hook; later calls change nothing.
  static bool buildMethodTable();

  // IUnknown: the interfaces of the original are answered as well.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // Object
  Object* clone() const override { return new AliasParam(*this); }
  void notify(ISubject* subject, IMessage* message) override;

  // IScriptObject: properties belong to the original.
  bool getProperty(Variant& result, const MutableCString& property) const override;
  bool setProperty(const MutableCString& property, const Variant& input) override;
  bool invokeMethod(Variant& result, IMessage& call) override;

  // IAliasParameter
  void setOriginal(IParameter* newOriginal) override;
  bool hasOriginal() const override { return original != nullptr; }

  // IParameter
  int getType() const override;
  const MutableCString& getName() const override { return name; }
  void setName(const MutableCString& newName) override { name = newName; }
  bool isEnabled() const override;
  void enable(bool on) override;
  bool getState(uint32_t mask) const override;
  void setState(uint32_t mask, bool on) override;
  int getUserValue() const override;
  void setUserValue(int value) override;
  void connect(IParamObserver* newController, int newTag) override;
  int getTag() const override { return tag; }
  IParamObserver* getController() const override { return controller; }
  void notifyController() override;
  void beginEdit() override;
  void endEdit() override;
  IParameter* getOriginal() override;
  IUnknown* resolve() override;
  Variant getValue() const override;
  void setValue(const Variant& value, bool update) override;
  Variant getMin() const override;
  Variant getMax() const override;
  void setMin(const Variant& value) override;
  void setMax(const Variant& value) override;
  Variant getDefault() const override;
  void setDefault(const Variant& value) override;
  Variant boundValue(const Variant& value) const override;
  bool canIncrement() const override;
  int getPrecision() const override;
  bool setPrecision(int steps) override;
  void increment() override;
  void decrement() override;
  void takeValue(IParameter* other, bool update) override;
  float getNormalized() const override;
  void setNormalized(float position, bool update) override;
  float normalize(const Variant& value) const override;
  Variant denormalize(float position) const override;
  IParamCurve* getCurve() const override;
  void setCurve(IParamCurve* newCurve) override;
  Formatter* getFormatter() const override;
  void setFormatter(Formatter* newFormatter) override;
  void formatValue(String& out, const Variant& value) const override;
  bool toString(String& out) const override;
  void fromString(const String& text, bool update) override;

  IParameter* asParameter() { return this; }
  IAliasParameter* asAlias() { return this; }

 protected:
  ~AliasParam() override;

 private:
  // The bits an alias keeps for itself instead of asking its original.
  static bool isOwnState(uint32_t mask);

  void observeOriginal();
  void stopObservingOriginal();
  // Feedback to the controller (when asked for), then the alias's observers at once.
  void resignal(IMessage* message);
  void signalNow(IMessage* message);

  int32_t tag = 0;
  uint32_t aliasState = 0;
  MutableCString name;
  IParameter* original = nullptr;
  ISubject* originalSubject = nullptr;
  IParamObserver* controller = nullptr;
};

}  // namespace QEL
