// PaletteParam: a list parameter over the colours of a palette of the GUI
// library; its range follows the palette it holds.
#pragma once

#include "app/parameters/listparam.h"
#include "app/parameters/paramobjectholder.h"

namespace QEL {

class IPalette;

class PaletteParam : public ListParam, public IParamObjectHolder {
  QEL_DECLARE_CLASS(PaletteParam)
 public:
  static constexpr UID classUID = makeUID(0x77B397AC, 0xFCF6, 0x441F, 0x8D53, 0xFA4A364E3122);

  explicit PaletteParam(const MutableCString& initialName = MutableCString()) : ListParam(initialName) {}
  // The copy shares the palette.
  PaletteParam(const PaletteParam& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new PaletteParam(*this); }

  // IParamObjectHolder: the palette. An object that is no palette counts as none.
  IUnknown* getObject() const override;
  void setObject(IUnknown* object) override;

  IPalette* getPalette() const { return palette; }

 protected:
  ~PaletteParam() override;

 private:
  IPalette* palette = nullptr;
};

}  // namespace QEL
