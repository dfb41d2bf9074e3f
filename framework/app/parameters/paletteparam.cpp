/*
 * Ties the upper limit of a list parameter to the number of colours in the palette it holds, and
 * owns one reference to that palette.
 */
#include "app/parameters/paletteparam.h"

#include "app/parameters/parametervalues.h"
#include "foundation/base/ownedpointers.h"
#include "qel/palette.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(PaletteParam, ListParam, nullptr);

namespace {
[[maybe_unused]] const bool paletteParamRecordSet = [] {
  PaletteParam::metaClass.setNamespace("QEL");
  PaletteParam::metaClass.setClassUID(PaletteParam::classUID);
  return true;
}();
}  // namespace

PaletteParam::PaletteParam(const PaletteParam& other)
    : ListParam(other), IParamObjectHolder(), palette(other.palette) {
  if (palette != nullptr) {
    palette->retain();
  }
}

PaletteParam::~PaletteParam() { releaseAndClear(palette); }

tresult PaletteParam::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IParamObjectHolder::iid) {
    retain();
    *obj = static_cast<IParamObjectHolder*>(this);
    return kResultOk;
  }
  return ListParam::queryInterface(interfaceId, obj);
}

IUnknown* PaletteParam::getObject() const { return palette; }

void PaletteParam::setObject(IUnknown* object) {
  IPalette* newPalette = nullptr;
  queryInterfaceOf(object, &newPalette);
  // The limit is the index of the last colour: 16 colours give 15. No palette gives -1, an empty
  // list.
  setMax(intValue(newPalette != nullptr ? int64_t(newPalette->countColors()) - 1 : -1));
  // The query's reference becomes the one the parameter keeps.
  IPalette* old = palette;
  palette = newPalette;
  if (old != nullptr) {
    old->release();
  }
  // A new palette with the same number of colours leaves the maximum unchanged, so the limit alone
  // cannot reveal the swap; rangeChanged is called even then if this bit is set.
  if ((state & rangeOnObjectChange) != 0) {
    rangeChanged();
  }
}

}  // namespace QEL
