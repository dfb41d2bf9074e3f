// ValueCurve: maps a normalized position in [0, 1] to a value in [min, max] and back.
#pragma once

#include "foundation/base/vector.h"

namespace QEL {

// A plain object, not reference-counted: whoever creates a curve deletes it.
class ValueCurve {
 public:
  using CreateFunction = ValueCurve* (*)();

  ValueCurve() = default;
  ValueCurve(const ValueCurve&) = delete;
  ValueCurve& operator=(const ValueCurve&) = delete;
  virtual ~ValueCurve() = default;

  // A new curve of the kind named "linear", "linrev" or "zoom" (compared
  // case-sensitively), carrying that name; null for any other, empty or null name.
  static ValueCurve* createByName(const char* name);
  // The name table: {name text, CreateFunction} rows.
  static Vector<Pair>& getFactories();

  // parameter is what a kind makes of it (the exponent of the zoom curve).
  virtual void setRange(float minimum, float maximum, float parameter);
  // The base curve hands both directions back unchanged.
  virtual float toValue(float normalized) const { return normalized; }
  virtual float toNormalized(float value) const { return value; }

  float getMin() const { return min; }
  float getMax() const { return max; }
  float getParameter() const { return param; }
  // Null unless made by createByName.
  const char* getName() const { return name; }

 protected:
  float min = 0.0f;
  float max = 1.0f;
  float param = 1.0f;
  const char* name = nullptr;
};

}  // namespace QEL
