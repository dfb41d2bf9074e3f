// IntParam, FloatParam and the parameter curves: conversion and clamping,
// ranges, normalized positions in single precision, text, and the stepping
// of a FloatParam through curve, bipolar, reverse and wrap-around.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "app/curves/concavecurve.h"
#include "app/curves/convexcurve.h"
#include "app/parameters/floatparam.h"
#include "app/curves/interpolatorcurve.h"
#include "app/parameters/intparam.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/values/valuecurve.h"
#include "app/tests/paramtesting.h"

namespace QEL {
namespace {

using namespace ParamTesting;

// These tests build an IntParam or FloatParam, drive it through its public calls and compare the
// number it ends up holding. Where notifications matter, a SignalRecorder counts what observers
// hear and a FakeController counts the updates a controller receives. makeInt and makeFloat set
// the start value before either is attached, so those counts begin at zero. The parameter tables
// build a new parameter for each row, so one row cannot influence the next, while the curve table
// shares its curve objects across rows and only evaluates them.
SharedPtr<IntParam> makeInt(int32_t max, int32_t value = 0) {
  SharedPtr<IntParam> param = SharedPtr<IntParam>::adopt(new IntParam("int", max));
  param->setValue(intOf(value), false);
  return param;
}

// The range is the constructor's 0 to 100, so a start value outside it is clamped before the test
// begins. adopt takes over the reference that new hands out, which leaves the returned pointer as
// the single owner.
SharedPtr<FloatParam> makeFloat(double value = 0.0) {
  SharedPtr<FloatParam> param = SharedPtr<FloatParam>::adopt(new FloatParam("float"));
  param->setValue(doubleOf(value), false);
  return param;
}

// NaN fails every ordered comparison and is unequal even to itself. A clamp made of less-than and
// greater-than tests alone would let it through, so it gets rows of its own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(NumericDefaults, FactoryAndConstructorsStartAsDocumented) {
  SharedPtr<IntParam> fromFactory = SharedPtr<IntParam>::adopt(new IntParam);
  EXPECT_EQ(fromFactory->getMin().intValue, 0);
  EXPECT_EQ(fromFactory->getMax().intValue, 100);
  EXPECT_EQ(fromFactory->getValue().valueType(), VariantRecord::kInt);
  EXPECT_EQ(fromFactory->getDefault().intValue, 0);
  EXPECT_EQ(makeInt(10)->getMax().intValue, 10);

  SharedPtr<FloatParam> param = makeFloat();
  EXPECT_EQ(param->getType(), 2);
  EXPECT_EQ(param->getMin().floatValue, 0.0);
  EXPECT_EQ(param->getMax().floatValue, 100.0);
  EXPECT_EQ(param->getValue().valueType(), VariantRecord::kFloat);
  // A hundred steps over the default range of 100 means that one step moves the value by 1. The
  // stepping tests below count on this.
  EXPECT_EQ(param->getPrecision(), 100);
}

TEST(NumericClamping, IntParamConvertsThenClamps) {
  struct Row {
    const char* label;
    Variant input;
    int64_t stored;
  };
  // 1 << 40 has 32 zero bits at the bottom, so narrowing it before the clamp would store 0 instead
  // of 10. 1e30 and NaN do not fit even a 64-bit integer, and casting them directly is undefined
  // in C++, so the range has to be tested before the cast.
  const Row rows[] = {
      {"inside", intOf(5), 5},
      {"above", intOf(11), 10},
      {"below", intOf(-1), 0},
      {"double truncates", doubleOf(7.9), 7},
      {"negative double truncates toward zero", doubleOf(-0.9), 0},
      {"beyond 32 bits", intOf(int64_t(1) << 40), 10},
      {"huge double", doubleOf(1e30), 10},
      {"not a number", doubleOf(kNaN), 0},
      {"text counts as 0", stringOf("9"), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // No row expects 3, so a setValue that silently did nothing would fail in each of them.
    SharedPtr<IntParam> param = makeInt(10, 3);
    // boundValue and setValue get the same input, which holds both to one conversion rule.
    EXPECT_EQ(param->boundValue(row.input).intValue, row.stored);
    param->setValue(row.input, false);
    EXPECT_EQ(param->getValue().intValue, row.stored);
  }
  SharedPtr<IntParam> param = makeInt(10);
  param->setDefault(doubleOf(4.7));
  EXPECT_EQ(param->getDefault().intValue, 4);
  // The maximum here is 10, yet the default may become INT_MAX: a default is converted to an int
  // but not clamped to the parameter's own range.
  param->setDefault(intOf(int64_t(1) << 40));
  EXPECT_EQ(param->getDefault().intValue, INT_MAX) << "held to the int range, not wrapped";
}

TEST(NumericClamping, FloatParamConvertsThenClamps) {
  struct Row {
    const char* label;
    Variant input;
    double stored;
  };
  const Row rows[] = {
      {"inside", doubleOf(50.5), 50.5},       {"int widened", intOf(7), 7.0},
      {"above", doubleOf(150.0), 100.0},      {"below", doubleOf(-3.0), 0.0},
      {"infinity", doubleOf(kInf), 100.0},    {"minus infinity", doubleOf(-kInf), 0.0},
      {"not a number", doubleOf(kNaN), 0.0},  {"text counts as 0", stringOf("9"), 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // 25 is not the expected result of any row, so an ignored input shows up as a failure.
    SharedPtr<FloatParam> param = makeFloat(25.0);
    param->setValue(row.input, false);
    EXPECT_EQ(param->getValue().floatValue, row.stored);
  }
}

// The start value of 0 matters. NaN is read as 0, which equals the held value, so there is nothing
// to announce. Comparing the raw input with the held value would find a difference on both calls,
// because NaN equals nothing.
TEST(NumericClamping, NotANumberNeverKeepsSignalling) {
  SharedPtr<FloatParam> param = makeFloat(0.0);
  SignalRecorder recorder;
  param->addObserver(&recorder);
  param->setValue(doubleOf(kNaN), false);
  param->setValue(doubleOf(kNaN), false);
  EXPECT_TRUE(recorder.ids.empty()) << "it reads as 0, the value already held";
  // The recorder was declared after the parameter and is destroyed before it, so it has to be
  // taken off the observer list while both are alive.
  param->removeObserver(&recorder);
}

// A new limit gives one "changed" signal whether or not the value has to move: max 9 leaves the
// value at 8 and still signals once. Setting the limit already in place signals nothing.
TEST(NumericRange, RangeChangesSignalOnceAndClampTheValue) {
  struct Row {
    const char* label;
    bool setMinimum;
    double limit;
    int64_t min;
    int64_t max;
    // When the limits cross, the minimum decides. With 0 to -1, the value 8 is held down to -1 and
    // then lifted to 0; with 12 to 10 it ends at 12.
    int64_t value;
    int changedSignals;
  };
  // An IntParam 0..10 at 8.
  const Row rows[] = {
      {"max below the value", false, 5, 0, 5, 5, 1},
      {"max above the value", false, 9, 0, 9, 8, 1},
      {"same max", false, 10, 0, 10, 8, 0},
      {"max below min: min wins", false, -1, 0, -1, 0, 1},
      {"min above the value", true, 9, 9, 10, 9, 1},
      {"min below the value", true, 2, 2, 10, 8, 1},
      {"min above max is stored", true, 12, 12, 10, 12, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    FakeController controller;
    SignalRecorder recorder;
    SharedPtr<IntParam> param = makeInt(10, 8);
    // The controller is connected so that its zero count means something: even a clamp that moves
    // the value from 8 to 5 must not reach it.
    param->connect(&controller, 1);
    param->addObserver(&recorder);
    if (row.setMinimum) {
      // The limits are passed as doubles on purpose, so an IntParam has to convert them as well.
      param->setMin(doubleOf(row.limit));
    } else {
      param->setMax(doubleOf(row.limit));
    }
    EXPECT_EQ(param->getMin().intValue, row.min);
    EXPECT_EQ(param->getMax().intValue, row.max);
    EXPECT_EQ(param->getValue().intValue, row.value);
    EXPECT_EQ(recorder.count("changed"), row.changedSignals);
    EXPECT_EQ(controller.changedCalls(), 0) << "range changes never update the controller";
    param->removeObserver(&recorder);
  }
}

TEST(NumericRange, FloatRangeChangesFollowTheSameRules) {
  SignalRecorder recorder;
  SharedPtr<FloatParam> param = makeFloat(80.0);
  param->addObserver(&recorder);
  param->setMax(intOf(50));
  EXPECT_EQ(param->getMax().floatValue, 50.0);
  EXPECT_EQ(param->getValue().floatValue, 50.0);
  param->setMin(doubleOf(10.0));
  // Repeating the same minimum adds no signal. setMax gave the first and the earlier setMin the
  // second, hence the count of 2 below.
  param->setMin(doubleOf(10.0));
  EXPECT_EQ(param->getValue().floatValue, 50.0);
  EXPECT_EQ(recorder.count("changed"), 2);
  param->removeObserver(&recorder);
}

// The position is (value - min) / (max - min): for 0 in -5 to 5 that is 5 / 10 = 0.5. The full int
// range spans 2^32 - 1, which overflows 32-bit arithmetic, so the differences need a wider type.
// Unlike FloatParam, positions outside 0 to 1 are passed on.
TEST(NumericNormalized, IntegerPositionsInSinglePrecision) {
  struct Row {
    const char* label;
    int32_t min;
    int32_t max;
    int64_t value;
    float position;
  };
  const Row rows[] = {
      {"middle", 0, 10, 5, 0.5f},
      {"thirds", 0, 3, 1, 1.0f / 3.0f},
      {"negative range", -5, 5, 0, 0.5f},
      {"above the range is not clamped", 0, 10, 15, 1.5f},
      {"below the range is not clamped", 0, 10, -5, -0.5f},
      {"zero width", 5, 5, 5, 0.0f},
      {"full int range", INT_MIN, INT_MAX, INT_MAX, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SharedPtr<IntParam> param = makeInt(row.max);
    // The constructor takes just a maximum, so the lower limit is set afterwards. normalize works
    // on its argument, so it does not matter if this moves the held value.
    param->setMin(intOf(row.min));
    EXPECT_EQ(param->normalize(intOf(row.value)), row.position);
  }
}

TEST(NumericNormalized, IntegerDenormalizeRoundsHalfUp) {
  struct Row {
    const char* label;
    int32_t min;
    int32_t max;
    float position;
    int64_t stored;
  };
  const Row rows[] = {
      {"0.55 of ten rounds up", 0, 10, 0.55f, 6},
      {"0.54 of ten rounds down", 0, 10, 0.54f, 5},
      {"the end", 0, 10, 1.0f, 10},
      {"offset range", 10, 20, 0.5f, 15},
      {"zero width gives min", 7, 7, 0.7f, 7},
      {"full int range, top", INT_MIN, INT_MAX, 1.0f, INT_MAX},
      {"full int range, bottom", INT_MIN, INT_MAX, 0.0f, INT_MIN},
      {"beyond the end is clamped", 0, 10, 3.0f, 10},
      {"not a number", 0, 10, std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SharedPtr<IntParam> param = makeInt(row.max);
    param->setMin(intOf(row.min));
    param->setNormalized(row.position, false);
    EXPECT_EQ(param->getValue().intValue, row.stored);
  }
}

// FloatParam clamps in normalize where IntParam does not: 150 in a range of 0 to 100 gives 1.0,
// not 1.5.
TEST(NumericNormalized, FloatPositionsClampAndZeroWidthGivesZero) {
  SharedPtr<FloatParam> param = makeFloat(25.0);
  EXPECT_EQ(param->getNormalized(), 0.25f);
  EXPECT_EQ(param->normalize(doubleOf(150.0)), 1.0f);
  EXPECT_EQ(param->normalize(doubleOf(-5.0)), 0.0f);
  EXPECT_EQ(param->denormalize(0.5f).floatValue, 50.0);
  param->setNormalized(0.3f, false);
  // 0.3f is slightly more than 0.3, so the stored value is slightly more than 30 and an exact
  // comparison with 30.0 would fail.
  EXPECT_EQ(param->getValue().floatValue, 100.0 * double(0.3f)) << "the position passes through a float";

  // Raising the minimum first keeps the limits from crossing on the way to zero width. The result
  // then differs from IntParam: denormalize gives 0.0 here, while an IntParam of zero width gives
  // its minimum.
  param->setMin(doubleOf(40.0));
  param->setMax(doubleOf(40.0));
  EXPECT_EQ(param->normalize(doubleOf(40.0)), 0.0f);
  EXPECT_EQ(param->denormalize(0.7f).floatValue, 0.0);
}

TEST(NumericPrecision, StepCounts) {
  EXPECT_EQ(makeInt(10)->getPrecision(), 10);
  // An empty range still counts as one step, so a step of 1 / precision stays finite.
  EXPECT_EQ(makeInt(0)->getPrecision(), 1);
  SharedPtr<IntParam> wide = makeInt(INT_MAX);
  wide->setMin(intOf(INT_MIN));
  // The true width of 2^32 - 1 does not fit an int, so the count is held at INT_MAX instead of
  // wrapping to -1.
  EXPECT_EQ(wide->getPrecision(), INT_MAX);
  // An IntParam derives its step count from its range and refuses to have it set.
  EXPECT_FALSE(wide->setPrecision(10));

  SignalRecorder recorder;
  SharedPtr<FloatParam> param = makeFloat();
  param->addObserver(&recorder);
  // Zero and negative counts are refused as a whole: the call returns false and the earlier 100
  // stays in force.
  EXPECT_FALSE(param->setPrecision(0));
  EXPECT_FALSE(param->setPrecision(-4));
  EXPECT_EQ(param->getPrecision(), 100);
  EXPECT_TRUE(param->setPrecision(8));
  EXPECT_EQ(param->getPrecision(), 8);
  // Precision changes how the parameter steps, not what it holds, so observers hear nothing.
  EXPECT_TRUE(recorder.ids.empty());
  param->removeObserver(&recorder);
}

TEST(NumericStepping, IntParamStepsOneUnitAndUpdates) {
  FakeController controller;
  SharedPtr<IntParam> param = makeInt(10, 10);
  param->connect(&controller, 1);
  // Already at the maximum, the value cannot move, and a step without effect must not reach the
  // controller.
  param->increment();
  EXPECT_EQ(param->getValue().intValue, 10);
  EXPECT_EQ(controller.changedCalls(), 0);
  param->decrement();
  EXPECT_EQ(param->getValue().intValue, 9);
  EXPECT_EQ(controller.changedCalls(), 1);

  // Passing false moves the value without telling the controller, so its count is still 1 when the
  // step at the lower end is checked.
  param->setValue(intOf(0), false);
  param->decrement();
  EXPECT_EQ(param->getValue().intValue, 0);
  EXPECT_EQ(controller.changedCalls(), 1);
}

enum class CurveKind { kNone, kLinear, kLinrev, kZoom, kConcave };

// The named curves go in through the setCurve message and so exercise the lookup by name, while
// the concave one is handed over as an object.
void applyCurve(FloatParam& param, CurveKind kind) {
  const char* name = nullptr;
  switch (kind) {
    case CurveKind::kNone:
      return;
    case CurveKind::kConcave: {
      auto* curve = new ConcaveCurve;
      param.setCurve(curve->asCurve());
      // This gives back the creator's reference. The parameter must hold one of its own, because
      // the curve is used after this function returns.
      curve->release();
      return;
    }
    case CurveKind::kLinear:
      name = "linear";
      break;
    case CurveKind::kLinrev:
      name = "linrev";
      break;
    case CurveKind::kZoom:
      name = "zoom";
      break;
  }
  Variant result;
  auto* call = new Message("setCurve", stringOf(name));
  param.invokeMethod(result, *call->asMessage());
  call->release();
  // A fatal gtest assertion just leaves the function it stands in, and needs that function to
  // return void. The caller carries on with the row after a failure here.
  ASSERT_NE(param.getCurve(), nullptr);
}

// A step turns the value into a position, undoes the curve to get a linear position, moves that by
// one grid step and then goes back through the curve to a value.
TEST(NumericStepping, FloatParamStepsTheLinearPosition) {
  struct Row {
    const char* label;
    // Wrap-around jumps to the opposite end instead of carrying a remainder over: one step up from
    // 100 gives 0, not 1. Reverse swaps the direction, so an increment at 0 stops there, or wraps
    // to 100 when both flags are set.
    uint32_t flags;
    // Concave at 25: the root of 0.25 is 0.5, one step gives 0.51, and its square is 0.2601, so
    // 26.01. Bipolar at 75 bends the upper half alone: 0.5 becomes 0.7071 there, which is 0.8536
    // overall, snaps to 0.85 and steps to 0.86. Back in the half that is 0.72, squared 0.5184,
    // giving 75.92.
    CurveKind curve;
    // The step count also sets the grid. With 4 steps, 30 lies at 0.3 * 4 = 1.2, which counts as
    // step 1; the next is 2 of 4, so the value is 50 and not 55.
    int precision;
    double start;
    int direction;
    double expected;
  };
  constexpr uint32_t kBipolar = IParameter::bipolar;
  constexpr uint32_t kReverse = IParameter::reverse;
  constexpr uint32_t kWrap = IParameter::wrapAround;
  const Row rows[] = {
      {"up one hundredth", 0, CurveKind::kNone, 100, 50, +1, 51},
      {"down one hundredth", 0, CurveKind::kNone, 100, 50, -1, 49},
      {"snaps to the step grid", 0, CurveKind::kNone, 4, 30, +1, 50},
      {"stops at the top", 0, CurveKind::kNone, 100, 100, +1, 100},
      {"stops at the bottom", 0, CurveKind::kNone, 100, 0, -1, 0},
      {"wraps from the top", kWrap, CurveKind::kNone, 100, 100, +1, 0},
      {"wraps from the bottom", kWrap, CurveKind::kNone, 100, 0, -1, 100},
      {"reverse moves down", kReverse, CurveKind::kNone, 100, 50, +1, 49},
      {"reverse stops at the bottom", kReverse, CurveKind::kNone, 100, 0, +1, 0},
      {"reverse wraps from the bottom to the top", kReverse | kWrap, CurveKind::kNone, 100, 0, +1, 100},
      {"bipolar centre up", kBipolar, CurveKind::kNone, 100, 50, +1, 51},
      {"bipolar centre down", kBipolar, CurveKind::kNone, 100, 50, -1, 49},
      {"bipolar reverse", kBipolar | kReverse, CurveKind::kNone, 100, 75, +1, 74},
      {"bipolar wraps to the far end", kBipolar | kWrap, CurveKind::kNone, 100, 100, +1, 0},
      {"linrev moves down", 0, CurveKind::kLinrev, 100, 50, +1, 49},
      {"linear is the identity", 0, CurveKind::kLinear, 100, 50, +1, 51},
      {"zoom is the identity", 0, CurveKind::kZoom, 100, 50, +1, 51},
      {"concave steps the root", 0, CurveKind::kConcave, 100, 25, +1, 26.01},
      {"concave bipolar bends each half", kBipolar, CurveKind::kConcave, 100, 75, +1, 75.92},
      {"concave wraps through the curve", kWrap, CurveKind::kConcave, 100, 0, -1, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    FakeController controller;
    SharedPtr<FloatParam> param = makeFloat(row.start);
    param->connect(&controller, 1);
    param->setPrecision(row.precision);
    if (row.flags != 0) {
      param->setState(row.flags, true);
    }
    applyCurve(*param, row.curve);
    if (row.direction > 0) {
      param->increment();
    } else {
      param->decrement();
    }
    // Positions pass through a float, whose rounding near 1 can shift a value by a few millionths
    // once scaled by 100. The tolerance covers that and is far smaller than a step.
    EXPECT_NEAR(param->getValue().floatValue, row.expected, 1e-4);
    // Rows that are stopped at an end list the same number as start and expected, and for them the
    // controller must stay uncalled.
    EXPECT_EQ(controller.changedCalls(), row.expected != row.start ? 1 : 0);
  }
}

TEST(NumericStepping, ExactNextStepIsOneHundredthInSinglePrecision) {
  SharedPtr<FloatParam> param = makeFloat(50.0);
  param->increment();
  // 0.51f is not exactly 0.51, so this exact comparison holds only if the new position is narrowed
  // to a float before it is scaled.
  EXPECT_EQ(param->getValue().floatValue, 100.0 * double(0.51f));
}

TEST(NumericStepping, AStepLostInSinglePrecisionIsTriedDouble) {
  // One step of 2e-8 disappears in a float position near 0.5 (whose spacing
  // there is about 6e-8); two steps do not.
  SharedPtr<FloatParam> param = makeFloat(50.0);
  param->setPrecision(50000000);
  // A step of 1 / 50000000 is less than half the float spacing and rounds back to 0.5. The doubled
  // step of 4e-8 rounds up to the next float, about 0.50000006, so the value is about 50.000006
  // and falls between the two bounds.
  param->increment();
  EXPECT_GT(param->getValue().floatValue, 50.0);
  EXPECT_LT(param->getValue().floatValue, 50.00001);
}

TEST(NumericText, FormattingWithoutFormatter) {
  String out("stale");
  makeInt(10, 7)->toString(out);
  EXPECT_EQ(textOf(out), "7") << "numeric parameters replace the text";

  SharedPtr<FloatParam> param = makeFloat(50.0);
  param->toString(out);
  EXPECT_EQ(textOf(out), "50.00");
  param->formatValue(out, doubleOf(2.345));
  EXPECT_EQ(textOf(out), "2.35");
  param->formatValue(out, intOf(5));
  EXPECT_EQ(textOf(out), "5") << "a value that is not a double shows its own text";
}

TEST(NumericText, FormatterMayWorkOnThePosition) {
  // kNormalized makes the parameter hand over its position instead of its value, so 25 arrives as
  // 0.25. Reading works the same way round: "0.5" is taken as a position and becomes 50.
  auto* positional = new FakeFormatter(Formatter::kNormalized, "@");
  SharedPtr<FloatParam> param = makeFloat(25.0);
  param->setFormatter(positional);
  String out;
  param->toString(out);
  EXPECT_EQ(textOf(out), "@0.25");
  param->fromString(String("0.5"), false);
  EXPECT_EQ(param->getValue().floatValue, 50.0);
  param->setFormatter(nullptr);
  positional->release();
}

// Unreadable text leaves the value alone and signals nothing. This differs from setValue, where a
// text counts as 0.
TEST(NumericText, FromStringReadsNumbersAndIgnoresTheRest) {
  struct Row {
    const char* label;
    bool floating;
    const char* text;
    double expected;
    int changedSignals;
  };
  // Both start at 3.
  const Row rows[] = {
      {"int", false, "42", 42, 1},
      {"int reads the leading number", false, "8 dB", 8, 1},
      {"int stops at the point", false, "6.9", 6, 1},
      {"int clamps", false, "1000", 100, 1},
      {"int ignores a text without number", false, "loud", 3, 0},
      {"float", true, "12.5", 12.5, 1},
      {"float ignores a text without number", true, "x", 3, 0},
      {"float ignores an empty text", true, "", 3, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SharedPtr<Parameter> param;
    if (row.floating) {
      // The temporary from makeFloat drops its reference at the end of this statement. The plain
      // constructor takes a further one; adopt would leave param pointing at a deleted object.
      param = SharedPtr<Parameter>(makeFloat(3.0).get());
    } else {
      param = SharedPtr<Parameter>(makeInt(100, 3).get());
    }
    SignalRecorder recorder;
    param->addObserver(&recorder);
    param->fromString(String(row.text), false);
    const Variant value = param->getValue();
    // The two types keep their number in different Variant fields, so the row decides which one to
    // read.
    EXPECT_EQ(row.floating ? value.floatValue : double(value.intValue), row.expected);
    EXPECT_EQ(int(recorder.ids.size()), row.changedSignals);
    param->removeObserver(&recorder);
  }
}

TEST(NumericCopy, CloneCopiesTheNumbers) {
  // The minimum, maximum, value and default all differ from what a new IntParam starts with, so a
  // field that clone forgot would show.
  SharedPtr<IntParam> ints = makeInt(20, 12);
  ints->setMin(intOf(2));
  ints->setDefault(intOf(5));
  auto* intCopy = castObject<IntParam>(ints->clone()->asUnknown());
  ASSERT_NE(intCopy, nullptr);
  EXPECT_EQ(intCopy->getMin().intValue, 2);
  EXPECT_EQ(intCopy->getMax().intValue, 20);
  EXPECT_EQ(intCopy->getValue().intValue, 12);
  EXPECT_EQ(intCopy->getDefault().intValue, 5);
  // clone hands its reference to the caller and the cast adds none, so a single release ends the
  // copy.
  intCopy->release();

  SharedPtr<FloatParam> floats = makeFloat(12.5);
  floats->setPrecision(7);
  floats->setDefault(doubleOf(1.5));
  auto* floatCopy = castObject<FloatParam>(floats->clone()->asUnknown());
  ASSERT_NE(floatCopy, nullptr);
  EXPECT_EQ(floatCopy->getValue().floatValue, 12.5);
  EXPECT_EQ(floatCopy->getDefault().floatValue, 1.5);
  EXPECT_EQ(floatCopy->getPrecision(), 7);
  floatCopy->release();
}

TEST(ParamCurves, ShapesAndTheirInverses) {
  auto* concave = new ConcaveCurve;
  auto* convex = new ConvexCurve;
  auto* empty = new InterpolatorCurve;
  ValueCurve* zoom = ValueCurve::createByName("zoom");
  ASSERT_NE(zoom, nullptr);
  zoom->setRange(0.0f, 1.0f, 2.0f);  // value = sqrt(position)
  auto* zoomed = new InterpolatorCurve(zoom);

  // Lambdas without captures convert to plain function pointers. Giving all three the same
  // signature lets one table hold calls with one and with three arguments; the unused ones are
  // ignored.
  const auto from = [](const IParamCurve& curve, double x, double, double) { return curve.fromLinear(x); };
  const auto to = [](const IParamCurve& curve, double x, double, double) { return curve.toLinear(x); };
  // applyDelta adds the distance from a to b onto c and holds the sum to 0 to 1: 0.1 + (0.5 - 0.2)
  // = 0.4, and 0.9 + 0.3 stops at 1.0.
  const auto delta = [](const IParamCurve& curve, double a, double b, double c) { return curve.applyDelta(a, b, c); };
  struct Case {
    const char* label;
    IParamCurve* curve;
    double (*apply)(const IParamCurve&, double, double, double);
    double a, b, c;
    // Concave squares, so 0.5 gives 0.25; convex is 1 - (1 - x)^2, so 0.5 gives 0.75. Their
    // inverses take roots, so inputs of -0.25 and 1.25 must be clamped first or the root would be
    // NaN. The zoom delta adds in value space: 0.4 - 0.2 on top of 0.5 is 0.7, and squaring that
    // gives the position 0.49.
    double expected;
  };
  const Case cases[] = {
      {"concave from", concave, from, 0.5, 0, 0, 0.25},
      {"concave to", concave, to, 0.25, 0, 0, 0.5},
      {"concave to below the range", concave, to, -0.25, 0, 0, 0.0},
      {"concave delta", concave, delta, 0.2, 0.5, 0.1, 0.4},
      {"concave delta clamps high", concave, delta, 0.2, 0.5, 0.9, 1.0},
      {"concave delta clamps low", concave, delta, 0.5, 0.2, 0.1, 0.0},
      {"convex from", convex, from, 0.5, 0, 0, 0.75},
      {"convex to", convex, to, 0.75, 0, 0, 0.5},
      {"convex to above the range", convex, to, 1.25, 0, 0, 1.0},
      {"convex delta", convex, delta, 0.1, 0.3, 0.4, 0.6},
      {"shapeless from", empty, from, 0.3, 0, 0, 0.0},
      {"shapeless to", empty, to, 0.3, 0, 0, 0.0},
      {"shapeless delta", empty, delta, 0.1, 0.3, 0.4, 0.6},
      {"shapeless delta clamps", empty, delta, 0.1, 0.5, 0.9, 1.0},
      {"zoom from", zoomed, from, 0.25, 0, 0, 0.5},
      {"zoom to", zoomed, to, 0.5, 0, 0, 0.25},
      {"zoom delta measures values", zoomed, delta, 0.04, 0.16, 0.25, 0.49},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_NEAR(row.apply(*row.curve, row.a, row.b, row.c), row.expected, 1e-6);
    // This holds for zoomed too, although it was built around a ValueCurve.
    EXPECT_EQ(row.curve->getValueCurve(), nullptr);
  }
  concave->release();
  convex->release();
  empty->release();
  zoomed->release();
}

TEST(ParamCurves, ClassRecordsAreNotRegisteredByName) {
  auto* curve = new ConvexCurve;
  EXPECT_TRUE(curve->canCast(ParamCurve::metaClass));
  EXPECT_EQ(ParamCurve::metaClass.getCreateFunction(), nullptr);
  // Having a create function does not make a class findable: InterpolatorCurve has one and is
  // still absent from the lookups by name below.
  ASSERT_NE(InterpolatorCurve::metaClass.getCreateFunction(), nullptr);
  IParamCurve* asCurve = nullptr;
  ASSERT_EQ(queryInterfaceOf(curve->asUnknown(), &asCurve), kResultOk);
  EXPECT_EQ(asCurve, curve->asCurve());
  // The successful query handed out a reference of its own, separate from the one that new gave to
  // curve.
  asCurve->release();
  ClassRegistry& classes = RuntimeRegistry::instance().getClassRegistry();
  for (const char* name : {"ParamCurve", "ConcaveCurve", "ConvexCurve", "InterpolatorCurve"}) {
    EXPECT_EQ(classes.findClass(name), nullptr) << name;
  }
  curve->release();
}

}  // namespace
}  // namespace QEL
