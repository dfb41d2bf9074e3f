/*
 * Adds a page size to an integer position and derives the step, the page count and the current
 * page from it. Steps go through setValue, while setRange writes the inherited limits and position
 * directly and then signals at most once. Both setters store their new values before signalling,
 * so an observer that reads back sees the finished state.
 */
#include "app/parameters/scrollparam.h"

#include <cmath>

#include "app/parameters/parametervalues.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(ScrollParam, IntParam, nullptr);

namespace {

const PropertyRow scrollParamProperties[] = {
    {"numPages", PropertyType::kAny | PropertyType::kReadOnly, nullptr, nullptr},
    {"currentPage", PropertyType::kInt | PropertyType::kReadOnly, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

[[maybe_unused]] const bool scrollParamRecordSet = [] {
  ScrollParam::metaClass.setNamespace("QEL");
  ScrollParam::metaClass.setClassUID(ScrollParam::classUID);
  ScrollParam::metaClass.setPropertyTable(scrollParamProperties);
  return true;
}();

constexpr float kStepsPerPage = 0.083333336f;  // 1/12 in single precision

// Whether the page size lies on different sides of "everything fits".
bool crossesWholeView(float before, float after) { return (before <= 1.0f) != (after <= 1.0f); }

}  // namespace

tresult ScrollParam::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IScrollParameter::iid) {
    retain();
    *obj = static_cast<IScrollParameter*>(this);
    return kResultOk;
  }
  return IntParam::queryInterface(interfaceId, obj);
}

int32_t ScrollParam::step() const {
  // The difference is taken in 64 bits because max - min can exceed an int. With a range of 100, a
  // page size of 0.5 gives 100 * 0.5 / 12 = 4.17, so a step of 4; a page size of 0.1 gives 0.83,
  // which is raised to 1.
  const auto range = static_cast<float>(int64_t(max) - int64_t(min));
  const int64_t units = truncated(range * pageSize * kStepsPerPage);
  return units < 1 ? 1 : clampToInt32(units);
}

// The sum is formed in 64 bits, so stepping up from near the largest int cannot overflow.
void ScrollParam::increment() { setValue(intValue(int64_t(value) + step()), true); }

void ScrollParam::decrement() { setValue(intValue(int64_t(value) - step()), true); }

void ScrollParam::setPageSize(float newPageSize) {
  if (newPageSize == pageSize) {
    return;
  }
  // Between sizes that both show everything, nothing visible changes.
  const bool silent = pageSize > 1.0f && newPageSize > 1.0f;
  pageSize = newPageSize;
  if (!silent) {
    signalChanged();
  }
}

void ScrollParam::setRange(int maximum, float newPageSize) {
  if (maximum == max && newPageSize == pageSize) {
    return;
  }
  // Worked out before the old values are overwritten. Going from 0.5 to 1.5 crosses the whole
  // view, going from 1.5 to 2 does not.
  const bool visible = maximum != max || crossesWholeView(pageSize, newPageSize);
  pageSize = newPageSize;
  min = 0;
  max = maximum;
  if (value > max) {
    value = max;
  }
  // A negative maximum must not leave the position below the start.
  if (value < min) {
    value = min;
  }
  if (visible) {
    signalChanged();
  }
}

bool ScrollParam::getProperty(Variant& result, const MutableCString& property) const {
  if (property == "numPages") {
    // In single precision like the page size itself, so 0.4 gives 2.5 pages, rounded to 3.
    result.setFloat(pageSize == 0.0f ? 1.0 : double(std::round(1.0f / pageSize)));
  } else if (property == "currentPage") {
    // A normalized position of 0.5 with a page size of 0.25 gives page 2, counted from 0. A page
    // size of 0 answers 0 instead of dividing by it.
    result.setInt(pageSize == 0.0f ? 0 : truncated(double(getNormalized()) / double(pageSize)));
  } else {
    return IntParam::getProperty(result, property);
  }
  return true;
}

bool ScrollParam::setProperty(const MutableCString& property, const Variant& input) {
  if (property == "numPages" || property == "currentPage") {
    return false;
  }
  return IntParam::setProperty(property, input);
}

}  // namespace QEL
