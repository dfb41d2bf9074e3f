// The 16-byte tagged value record that crosses library boundaries.
#pragma once

#include <cstddef>

#include "qel/base.h"

namespace QEL {

class IStringObject;

struct VariantRecord {
  // Bits 0..3: type; bit 4: owns its string or object; bits 8..15: subtype.
  enum : uint16_t {
    kEmpty = 0,
    kInt = 1,
    kFloat = 2,
    kString = 3,
    kObject = 4,
    kTypeMask = 0x0F,
    kShared = 0x10,
    kSubtypeMask = 0xFF00,
  };

  uint16_t type = kEmpty;
  union {
    int64_t intValue;
    double floatValue;
    IStringObject* string;
    IUnknown* object;
  };

  VariantRecord() : intValue(0) {}
  int valueType() const { return type & kTypeMask; }
};

static_assert(sizeof(VariantRecord) == 16);
static_assert(offsetof(VariantRecord, intValue) == 8);

}  // namespace QEL
