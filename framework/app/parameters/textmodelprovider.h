// TextModelProvider: hands a text model of the GUI library to the views
// bound to it; its text is the model's.
#pragma once

#include "app/parameters/parameter.h"

namespace QEL {

// The text model of the GUI library; only its text is used here.
class ITextModel : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xD1C7DCB2, 0x71D8, 0x44B0, 0xA71D, 0x3217F3B903AE);

  virtual void getText(String& out) const = 0;       // 12
  virtual void setText(const String& text) = 0;      // 13

 protected:
  ~ITextModel() = default;
};

class ITextModelProvider : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x694A2C48, 0x7E84, 0x434A, 0x85C4, 0x98FB5C806D68);

  virtual ITextModel* getTextModel() const = 0;                    // 3: no reference added
  virtual void setTextModel(ITextModel* model, bool update) = 0;   // 4: retained

 protected:
  ~ITextModelProvider() = default;
};

class TextModelProvider : public Parameter, public ITextModelProvider {
  QEL_DECLARE_CLASS(TextModelProvider)
 public:
  static constexpr UID classUID = makeUID(0x19E52C6D, 0xF51F, 0x46D3, 0xA558, 0xD7A5FE61C960);

  explicit TextModelProvider(const MutableCString& initialName = MutableCString()) : Parameter(initialName) {}
  // The copy shares the model.
  TextModelProvider(const TextModelProvider& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new TextModelProvider(*this); }

  // IParameter
  int getType() const override { return kTextModel; }
  Variant getValue() const override;
  // A value that holds no text model removes the model.
  void setValue(const Variant& input, bool update) override;
  bool canIncrement() const override { return false; }
  bool toString(String& out) const override;
  // Without a model the text goes nowhere and nothing is signalled.
  void fromString(const String& text, bool update) override;

  // ITextModelProvider
  ITextModel* getTextModel() const override { return textModel; }
  void setTextModel(ITextModel* model, bool update) override;

 protected:
  ~TextModelProvider() override;

 private:
  ITextModel* textModel = nullptr;
};

}  // namespace QEL
