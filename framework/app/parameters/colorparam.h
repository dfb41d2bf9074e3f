// ColorParam: a 32-bit colour (0xAARRGGBB) that can step through the
// colours of a palette it holds.
#pragma once

#include "app/parameters/parameter.h"
#include "app/parameters/paramobjectholder.h"

namespace QEL {

class IPalette;

// The stepping a palette of the GUI library may offer; only these two of
// its operations are used here.
class IPaletteNavigation : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xF1B7737D, 0x26CA, 0x45CE, 0x9338, 0x1C693C17D650);

  virtual uint32_t nextColor(uint32_t colour) const = 0;      // 15
  virtual uint32_t previousColor(uint32_t colour) const = 0;  // 16

 protected:
  ~IPaletteNavigation() = default;
};

class IColorParameter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x82B6BB43, 0xB4ED, 0x4D1C, 0xB1AB, 0x1B25254CC373);

  virtual void getColor(uint32_t& colour) const = 0;            // 3
  virtual void setColor(uint32_t colour, bool update) = 0;      // 4

 protected:
  ~IColorParameter() = default;
};

class ColorParam : public Parameter, public IColorParameter, public IParamObjectHolder {
  QEL_DECLARE_CLASS(ColorParam)
 public:
  static constexpr UID classUID = makeUID(0x8167AE15, 0x0651, 0x489A, 0x8984, 0xCB242A1EA98D);
  static constexpr uint32_t kInitialColor = 0xFF000000;

  explicit ColorParam(const MutableCString& initialName = MutableCString()) : Parameter(initialName) {}
  // The copy shares the palette but does not watch it.
  ColorParam(const ColorParam& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new ColorParam(*this); }

  // IParameter
  int getType() const override { return kColor; }
  Variant getValue() const override;
  // Ints, doubles (truncated) and integer texts; anything else is colour 0.
  void setValue(const Variant& input, bool update) override;
  bool canIncrement() const override;
  void increment() override;
  void decrement() override;
  // Positions cover the RGB part only.
  float normalize(const Variant& input) const override;
  Variant denormalize(float position) const override;
  void formatValue(String& out, const Variant& input) const override;
  bool toString(String& out) const override;
  // A text the graphics helper cannot read leaves the colour as it is.
  void fromString(const String& text, bool update) override;

  // IColorParameter
  void getColor(uint32_t& out) const override { out = color; }
  void setColor(uint32_t newColor, bool update) override;

  // IParamObjectHolder: the palette; an object that is no palette counts as none.
  IUnknown* getObject() const override;
  void setObject(IUnknown* object) override;

  // IObserver: a changed palette may change the range views show.
  void notify(ISubject* subject, IMessage* message) override;

  // IScriptObject: adds "palette".
  bool getProperty(Variant& result, const MutableCString& property) const override;
  bool setProperty(const MutableCString& property, const Variant& input) override;

 protected:
  ~ColorParam() override;

 private:
  void watchPalette(bool watch);
  // The palette's navigation (one reference), or null.
  IPaletteNavigation* navigation() const;

  IPalette* palette = nullptr;
  uint32_t color = kInitialColor;
};

}  // namespace QEL
