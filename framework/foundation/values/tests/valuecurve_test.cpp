/*
 * Checks the curves that map a number in 0 to 1 onto a value range and back. The name tests cover
 * creation by name and the factory table, one test covers the plain base class, and a
 * parameterized test runs a table of mappings for each kind. Two last tests tie the zoom curve to
 * the linear one and to its own inverse.
 */
#include "foundation/values/valuecurve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "foundation/values/valuecurvekinds.h"

namespace QEL {
namespace {

// createByName returns a bare new object; the unique_ptr deletes it, or holds null for an unknown
// name.
std::unique_ptr<ValueCurve> curveNamed(const char* name) {
  return std::unique_ptr<ValueCurve>(ValueCurve::createByName(name));
}

TEST(ValueCurveNames, CreatesTheKnownKindsUnderTheirNames) {
  auto linear = curveNamed("linear");
  auto reversed = curveNamed("linrev");
  auto zoom = curveNamed("zoom");
  ASSERT_NE(linear, nullptr);
  ASSERT_NE(reversed, nullptr);
  ASSERT_NE(zoom, nullptr);
  EXPECT_NE(dynamic_cast<LinearCurve*>(linear.get()), nullptr);
  EXPECT_NE(dynamic_cast<ReverseLinearCurve*>(reversed.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZoomCurve*>(zoom.get()), nullptr);
  EXPECT_STREQ(linear->getName(), "linear");
  EXPECT_STREQ(reversed->getName(), "linrev");
  EXPECT_STREQ(zoom->getName(), "zoom");
  for (const ValueCurve* curve : {linear.get(), reversed.get(), zoom.get()}) {
    // A fresh curve covers 0 to 1 with parameter 1 until setRange is called.
    EXPECT_EQ(curve->getMin(), 0.0f);
    EXPECT_EQ(curve->getMax(), 1.0f);
    EXPECT_EQ(curve->getParameter(), 1.0f);
  }
}

TEST(ValueCurveNames, UnknownEmptyAndMiscasedNamesGiveNoCurve) {
  // Names are matched by strcmp, so a different case, a trailing space or an extra letter is
  // enough to miss.
  for (const char* name : {"Linear", "LINREV", "zoom ", "", "log", "linearx"}) {
    EXPECT_EQ(curveNamed(name), nullptr) << '"' << name << '"';
  }
  EXPECT_EQ(ValueCurve::createByName(nullptr), nullptr);
}

TEST(ValueCurveNames, TheTableListsTheKindsInOrder) {
  const Vector<Pair>& factories = ValueCurve::getFactories();
  ASSERT_EQ(factories.count(), 3);
  // The 5 comes from the table's constructor argument, not from its number of rows.
  EXPECT_EQ(factories.growthStep(), 5);
  EXPECT_STREQ(static_cast<const char*>(factories.at(0).first), "linear");
  EXPECT_STREQ(static_cast<const char*>(factories.at(1).first), "linrev");
  EXPECT_STREQ(static_cast<const char*>(factories.at(2).first), "zoom");
  EXPECT_EQ(&ValueCurve::getFactories(), &factories) << "made once";
}

TEST(ValueCurveBase, HandsValuesBackUnchangedAndStoresTheRange) {
  // The base stores the range but does not clamp to it: 42 stays 42 although the maximum is 20.
  ValueCurve curve;
  EXPECT_EQ(curve.getName(), nullptr);
  curve.setRange(10.0f, 20.0f, 3.0f);
  EXPECT_EQ(curve.getMin(), 10.0f);
  EXPECT_EQ(curve.getMax(), 20.0f);
  EXPECT_EQ(curve.getParameter(), 3.0f);
  EXPECT_EQ(curve.toValue(-7.5f), -7.5f);
  EXPECT_EQ(curve.toNormalized(42.0f), 42.0f);
}

enum class Direction { kToValue, kToNormalized };

struct Mapping {
  const char* curve;
  float min;
  float max;
  float parameter;
  Direction direction;
  float input;
  float expected;
};

// GoogleTest finds this by its name and argument types, and shows a failing row with it instead of
// raw bytes.
void PrintTo(const Mapping& c, std::ostream* out) {
  *out << c.curve << " [" << c.min << ", " << c.max << "]^" << c.parameter
       << (c.direction == Direction::kToValue ? " toValue(" : " toNormalized(") << c.input << ")";
}

class ValueCurveMapping : public ::testing::TestWithParam<Mapping> {};

TEST_P(ValueCurveMapping, GivesTheListedValueInSinglePrecision) {
  const Mapping& c = GetParam();
  auto curve = curveNamed(c.curve);
  ASSERT_NE(curve, nullptr);
  curve->setRange(c.min, c.max, c.parameter);
  const float result = c.direction == Direction::kToValue ? curve->toValue(c.input) : curve->toNormalized(c.input);
  // EXPECT_FLOAT_EQ allows 4 units in the last place, which absorbs the rounding of fractions and
  // powers.
  EXPECT_FLOAT_EQ(result, c.expected);
}

constexpr auto kV = Direction::kToValue;
constexpr auto kN = Direction::kToNormalized;

// For 10 to 20, 0.25 gives 10 + 0.25 * 10 = 12.5, and inputs outside the range are clamped. The
// row with parameter 7 expects the linear kind to ignore it; an empty or inverted range gives 0
// both ways.
INSTANTIATE_TEST_SUITE_P(
    Linear, ValueCurveMapping,
    ::testing::Values(Mapping{"linear", 10, 20, 1, kV, 0.25f, 12.5f}, Mapping{"linear", 10, 20, 1, kV, -1, 10},
                      Mapping{"linear", 10, 20, 1, kV, 2, 20}, Mapping{"linear", 10, 20, 1, kV, 1, 20},
                      Mapping{"linear", 10, 20, 1, kN, 15, 0.5f}, Mapping{"linear", 10, 20, 1, kN, 5, 0},
                      Mapping{"linear", 10, 20, 1, kN, 25, 1}, Mapping{"linear", -1, 1, 7, kN, 0, 0.5f},
                      Mapping{"linear", 5, 5, 1, kV, 0.5f, 0}, Mapping{"linear", 5, 5, 1, kN, 5, 0},
                      Mapping{"linear", 20, 10, 1, kV, 0.5f, 0}, Mapping{"linear", 20, 10, 1, kN, 15, 0}));

// Counts down from the maximum: 20 - 0.25 * 10 = 17.5, and back (20 - 12.5) / 10 = 0.75.
INSTANTIATE_TEST_SUITE_P(
    Reversed, ValueCurveMapping,
    ::testing::Values(Mapping{"linrev", 10, 20, 1, kV, 0.25f, 17.5f}, Mapping{"linrev", 10, 20, 1, kV, 0, 20},
                      Mapping{"linrev", 10, 20, 1, kV, 3, 10}, Mapping{"linrev", 10, 20, 1, kV, -3, 20},
                      Mapping{"linrev", 10, 20, 1, kN, 12.5f, 0.75f}, Mapping{"linrev", 10, 20, 1, kN, 0, 1},
                      Mapping{"linrev", 10, 20, 1, kN, 99, 0}, Mapping{"linrev", 3, 3, 1, kV, 0.25f, 0},
                      Mapping{"linrev", 3, 3, 1, kN, 3, 0}));

// The expected values raise the input to 1 / parameter on the way out and to the parameter on the
// way back: with 2, 0.25 becomes 0.5, so 50 of 100, and 50 returns to 0.25. With 0.5 the input is
// squared: 0.5 * 0.5 * 8 = 2.
INSTANTIATE_TEST_SUITE_P(
    Zoom, ValueCurveMapping,
    ::testing::Values(Mapping{"zoom", 0, 100, 2, kV, 0.25f, 50}, Mapping{"zoom", 0, 100, 2, kN, 50, 0.25f},
                      Mapping{"zoom", 0, 100, 2, kV, 1, 100}, Mapping{"zoom", 0, 100, 2, kV, -0.5f, 0},
                      Mapping{"zoom", 0, 100, 2, kN, 200, 1}, Mapping{"zoom", 0, 100, 2, kN, -5, 0},
                      Mapping{"zoom", 0, 8, 0.5f, kV, 0.5f, 2}, Mapping{"zoom", 0, 8, 0.5f, kN, 2, 0.5f},
                      Mapping{"zoom", 10, 20, 1, kV, 0.25f, 12.5f}, Mapping{"zoom", 10, 20, 1, kN, 15, 0.5f},
                      Mapping{"zoom", 0, 1000, 3, kV, 0.125f, 500}, Mapping{"zoom", 7, 7, 2, kV, 0.25f, 0},
                      Mapping{"zoom", 7, 7, 2, kN, 7, 0}));

TEST(ZoomCurve, DefaultExponentIsLinear) {
  auto zoom = curveNamed("zoom");
  auto linear = curveNamed("linear");
  // Both curves keep their initial parameter of 1, and a power of 1 changes nothing.
  for (float x : {0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f}) {
    EXPECT_FLOAT_EQ(zoom->toValue(x), linear->toValue(x)) << x;
    EXPECT_FLOAT_EQ(zoom->toNormalized(x), linear->toNormalized(x)) << x;
  }
}

TEST(ZoomCurve, NormalizedRoundTripsThroughTheValue) {
  for (float exponent : {0.5f, 2.0f, 3.0f}) {
    ZoomCurve zoom;
    zoom.setRange(0.0f, 100.0f, exponent);
    EXPECT_EQ(zoom.getParameter(), exponent);
    for (int step = 0; step <= 20; ++step) {
      const float x = float(step) / 20.0f;
      EXPECT_NEAR(zoom.toNormalized(zoom.toValue(x)), x, 1e-5f) << "exponent " << exponent << " x " << x;
    }
  }
}

}  // namespace
}  // namespace QEL
