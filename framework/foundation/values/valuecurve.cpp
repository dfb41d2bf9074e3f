/*
 * Keeps the table that maps curve names to factory functions and creates curves from it.
 * createByName searches the rows in order, calls the matching function and gives the curve its
 * name; a null, empty or unknown name yields null.
 */
#include "foundation/values/valuecurve.h"

#include <cstring>

#include "foundation/values/valuecurvekinds.h"

namespace QEL {

namespace {

template <class Curve>
ValueCurve* create() {
  return new Curve;
}

void addFactory(Vector<Pair>& factories, const char* name, ValueCurve::CreateFunction function) {
  factories.add(Pair{const_cast<char*>(name), reinterpret_cast<void*>(function)});
}

}  // namespace

Vector<Pair>& ValueCurve::getFactories() {
  static Vector<Pair> factories(5);
  // Runs once, on the first call, so later calls do not add the rows again.
  [[maybe_unused]] static const bool filled = [] {
    addFactory(factories, "linear", &create<LinearCurve>);
    addFactory(factories, "linrev", &create<ReverseLinearCurve>);
    addFactory(factories, "zoom", &create<ZoomCurve>);
    return true;
  }();
  return factories;
}

ValueCurve* ValueCurve::createByName(const char* curveName) {
  if (curveName == nullptr || *curveName == '\0') {
    return nullptr;
  }
  const Vector<Pair>& factories = getFactories();
  for (int i = 0; i < factories.count(); ++i) {
    const Pair row = factories.at(i);
    const auto* rowName = static_cast<const char*>(row.first);
    if (std::strcmp(rowName, curveName) != 0) {
      continue;
    }
    // Must cast back to the exact type addFactory was given; a call through another type would be
    // undefined.
    ValueCurve* curve = reinterpret_cast<CreateFunction>(row.second)();
    if (curve != nullptr) {
      // Points at the table's literal, not at the caller's string, which may be gone sooner.
      curve->name = rowName;
    }
    return curve;
  }
  return nullptr;
}

void ValueCurve::setRange(float minimum, float maximum, float parameter) {
  min = minimum;
  max = maximum;
  param = parameter;
}

}  // namespace QEL
