// Parameters whose last reference goes while they tell of a change: an
// observer that owns the parameter lets it go on "changed". Every setter must
// finish without touching the freed parameter (AddressSanitizer shows it),
// and the parameter must really go once the setter returns.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "app/parameters/colorparam.h"
#include "app/parameters/floatparam.h"
#include "app/parameters/imageprovider.h"
#include "app/parameters/listparam.h"
#include "app/parameters/stringparam.h"
#include "app/parameters/textmodelprovider.h"
#include "app/tests/paramtesting.h"
#include "foundation/object/systemidentifiers.h"
#include "qel/graphics.h"

namespace QEL {
namespace {

using namespace ParamTesting;

// Holds the only reference to a parameter and gives it back on "changed";
// notes the "destroyed" that follows.
class OwningObserver : public IObserver {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void notify(ISubject*, IMessage* message) override {
    if (isMessageID(*message, Ids::destroyed)) {
      destroyed = true;
    } else if (isMessageID(*message, Ids::changed) && owned != nullptr) {
      releaseAndClear(owned);
    }
  }

  Parameter* owned = nullptr;
  bool destroyed = false;
};

class FakeTextModel : public ITextModel {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void getText(String& out) const override { out = text; }
  void setText(const String& newText) override { text = newText; }
  String text;
};

FakeTextModel textModel;

struct DropCase {
  const char* name;
  std::function<Parameter*()> make;
  // Changes the parameter so that it signals "changed" (update: true, so the
  // controller would be told after the signal).
  std::function<void(Parameter&)> change;
};

void PrintTo(const DropCase& dropCase, std::ostream* out) { *out << dropCase.name; }

class ParameterDroppedDuringChanged : public ::testing::TestWithParam<DropCase> {};

TEST_P(ParameterDroppedDuringChanged, SetterReturnsWithoutTouchingIt) {
  flushSignals();
  OwningObserver observer;
  Parameter* param = GetParam().make();
  FakeController controller;
  param->connect(&controller, 1);
  param->addObserver(&observer);
  observer.owned = param;  // the creation reference passes to the observer

  GetParam().change(*param);

  EXPECT_EQ(observer.owned, nullptr) << "\"changed\" never came";
  EXPECT_TRUE(observer.destroyed) << "the parameter outlived its last reference";
}

INSTANTIATE_TEST_SUITE_P(
    Setters, ParameterDroppedDuringChanged,
    ::testing::Values(
        DropCase{"OnOff", [] { return new Parameter("p"); }, [](Parameter& p) { p.setValue(intOf(1), true); }},
        DropCase{"Int", [] { return new IntParam("p", 10); }, [](Parameter& p) { p.setValue(intOf(4), true); }},
        DropCase{"Float", [] { return new FloatParam("p"); }, [](Parameter& p) { p.setValue(doubleOf(0.5), true); }},
        DropCase{"StringFromText", [] { return new StringParam("p"); },
                 [](Parameter& p) { p.fromString(String("new"), true); }},
        DropCase{"UnchangedWithSignalAlways",
                 [] {
                   auto* p = new StringParam("p");
                   p->setState(IParameter::signalAlways, true);
                   return p;
                 },
                 [](Parameter& p) { p.fromString(String(), true); }},
        DropCase{"Colour", [] { return new ColorParam("p"); },
                 [](Parameter& p) { static_cast<ColorParam&>(p).setColor(0xFF102030, true); }},
        DropCase{"Image", [] { return new ImageProvider("p"); },
                 [](Parameter& p) {
                   IImage* image =
                       QELGetGraphicsHelper()->createBitmap(2, 2, IGraphicsHelper::kBitmapFormatRGBA, 1.0f);
                   static_cast<ImageProvider&>(p).setImage(image, true);
                   image->release();
                 }},
        DropCase{"TextModel", [] { return new TextModelProvider("p"); },
                 [](Parameter& p) { static_cast<TextModelProvider&>(p).setTextModel(&textModel, true); }},
        DropCase{"TextThroughModel",
                 [] {
                   auto* p = new TextModelProvider("p");
                   p->setTextModel(&textModel, false);
                   return p;
                 },
                 [](Parameter& p) { p.fromString(String("typed"), true); }},
        // Emptying the list signals twice: once for the position, once more
        // for the views that show whether it is empty.
        DropCase{"ListLosesItsLastItem",
                 [] {
                   auto* p = new ListParam("p");
                   p->appendString(String("one"), -1);
                   p->appendString(String("two"), -1);
                   p->setValue(intOf(1), false);
                   return p;
                 },
                 [](Parameter& p) { static_cast<ListParam&>(p).setMax(intOf(-1)); }}));

}  // namespace
}  // namespace QEL
