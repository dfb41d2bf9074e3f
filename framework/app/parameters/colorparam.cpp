/*
 * Holds a colour number and lets it be set by value, by text or by stepping through a palette.
 * These ways all end in setColor(), which ignores an equal colour and leaves the rest to
 * completeValueChange(). The palette is held with one reference and observed; setObject()
 * exchanges it, and notify() reports a changed palette as a changed range if the
 * rangeOnObjectChange state is set.
 */
#include "app/parameters/colorparam.h"

#include "app/parameters/parametervalues.h"
#include "foundation/formatters/formattersupport.h"
#include "foundation/messaging/message.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/text/textoutput.h"
#include "qel/graphics.h"
#include "qel/palette.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(ColorParam, Parameter, nullptr);

namespace {

const PropertyRow colorParamProperties[] = {
    {"palette", PropertyType::kObject, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

[[maybe_unused]] const bool colorParamRecordSet = [] {
  ColorParam::metaClass.setNamespace("QEL");
  ColorParam::metaClass.setClassUID(ColorParam::classUID);
  ColorParam::metaClass.setPropertyTable(colorParamProperties);
  return true;
}();

constexpr uint32_t kRgbMask = 0xFFFFFF;
constexpr int kMaxColorTextLength = 255;

// Keeps the low 32 bits, so -1 becomes 0xFFFFFFFF. A text is read as an integer, not as a colour
// name: "255" gives 0x000000FF.
uint32_t colorOf(const Variant& input) {
  if (isNumber(input)) {
    return uint32_t(integerOf(input));
  }
  String text;
  input.toText(text);
  int64_t number = 0;
  return FormatterSupport::readInt64(text, number) ? uint32_t(number) : 0;
}

}  // namespace

ColorParam::ColorParam(const ColorParam& other)
    : Parameter(other), IColorParameter(), IParamObjectHolder(), palette(other.palette), color(other.color) {
  // The copy releases the palette in its own destructor, so it needs a reference of its own.
  if (palette != nullptr) {
    palette->retain();
  }
}

ColorParam::~ColorParam() {
  // Comes before the release, which may be the last one and end the palette.
  watchPalette(false);
  releaseAndClear(palette);
}

tresult ColorParam::queryInterface(const UID& interfaceId, void** obj) {
  if (queryHolderInterface<IColorParameter>(this, interfaceId, obj)) {
    return kResultOk;
  }
  return Parameter::queryInterface(interfaceId, obj);
}

Variant ColorParam::getValue() const { return intValue(color); }

void ColorParam::setValue(const Variant& input, bool update) {
  changeState(valueSetFlag, false);
  setColor(colorOf(input), update);
}

void ColorParam::setColor(uint32_t newColor, bool update) {
  if (newColor == color) {
    return;
  }
  color = newColor;
  completeValueChange(update);
}

IPaletteNavigation* ColorParam::navigation() const {
  IPaletteNavigation* result = nullptr;
  queryInterfaceOf(palette, &result);
  return result;
}

bool ColorParam::canIncrement() const {
  IPaletteNavigation* steps = navigation();
  if (steps == nullptr) {
    return false;
  }
  steps->release();
  return true;
}

void ColorParam::increment() {
  if (IPaletteNavigation* steps = navigation()) {
    const uint32_t next = steps->nextColor(color);
    // Given back before setColor(), whose listeners might exchange the palette; the next colour is
    // already known by then.
    steps->release();
    setColor(next, true);
  }
}

void ColorParam::decrement() {
  if (IPaletteNavigation* steps = navigation()) {
    const uint32_t previous = steps->previousColor(color);
    steps->release();
    setColor(previous, true);
  }
}

// Alpha is masked off: 0xFFFF0000 counts as 0xFF0000 and gives 255 / 256 = 0.99609375.
float ColorParam::normalize(const Variant& input) const {
  // Divided by 2^24, exact in single precision, so that white stays below 1.
  return float(uint32_t(integerOf(input)) & kRgbMask) / 16777216.0f;
}

Variant ColorParam::denormalize(float position) const {
  // Scaled by 0xFFFFFF, so 1.0 gives white; with 2^24 it would give 0x1000000, which the mask
  // turns into black. 0.5 gives 0x7FFFFF. The alpha part of the result is 0.
  return intValue(truncated(double(position) * double(kRgbMask)) & kRgbMask);
}

void ColorParam::formatValue(String& out, const Variant& input) const {
  colorToString(uint32_t(integerOf(input)), out);
}

bool ColorParam::toString(String& out) const {
  colorToString(color, out);
  return true;
}

void ColorParam::fromString(const String& text, bool update) {
  String limited;
  text.substring(limited, 0, kMaxColorTextLength);
  const MutableCString ascii = MutableCString::fromString(limited, kEncodingAscii);
  uint32_t parsed = 0;
  IGraphicsHelper* helper = QELGetGraphicsHelper();
  if (helper != nullptr && helper->parseColor(parsed, ascii.str())) {
    setColor(parsed, update);
  }
}

IUnknown* ColorParam::getObject() const { return palette; }

void ColorParam::watchPalette(bool watch) {
  ISubject* subject = nullptr;
  if (queryInterfaceOf(palette, &subject) != kResultOk || subject == nullptr) {
    return;
  }
  if (watch) {
    subject->addObserver(asObserver());
  } else {
    subject->removeObserver(asObserver());
  }
  subject->release();
}

void ColorParam::setObject(IUnknown* object) {
  IPalette* newPalette = nullptr;
  // Queried before the old palette is released, so setting the same one again cannot end it in
  // between.
  queryInterfaceOf(object, &newPalette);
  // watchPalette() works on the member, so it runs before the exchange for the old palette and
  // again after it for the new one.
  watchPalette(false);
  // The query's reference becomes the one the parameter keeps.
  IPalette* old = palette;
  palette = newPalette;
  if (old != nullptr) {
    old->release();
  }
  if ((state & rangeOnObjectChange) != 0) {
    rangeChanged();
  }
  watchPalette(true);
}

void ColorParam::notify(ISubject* subject, IMessage* message) {
  // Compared with isSameObject() because subject and palette are different interfaces, whose
  // addresses can differ even within one object.
  if (message == nullptr || palette == nullptr || !isSameObject(subject, palette)) {
    return;
  }
  if ((state & rangeOnObjectChange) != 0 && isMessageID(*message, Ids::changed)) {
    rangeChanged();
  }
}

bool ColorParam::getProperty(Variant& result, const MutableCString& property) const {
  if (property == "palette") {
    result.setObject(palette);
    return true;
  }
  return Parameter::getProperty(result, property);
}

bool ColorParam::setProperty(const MutableCString& property, const Variant& input) {
  if (property == "palette") {
    // An input that is no object removes the palette.
    setObject(input.valueType() == VariantRecord::kObject ? input.object : nullptr);
    return true;
  }
  return Parameter::setProperty(property, input);
}

}  // namespace QEL
