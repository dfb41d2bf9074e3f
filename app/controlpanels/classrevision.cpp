/*
 * Compares the revision a device class declares with the integer scanned from a server's version
 * text, and accepts the pair on exact equality.
 */
#include "controlpanels/classrevision.h"

#include "app/plugins/pluginclass.h"
#include "foundation/formatters/formatterint.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/variant.h"

namespace Gearbay {

int64_t readVersionNumber(const QEL::String& version) {
  const QEL::IntFormatter formatter("System.Int");
  QEL::Variant value;
  if (!formatter.scan(value, version) || value.valueType() != QEL::VariantRecord::kInt) {
    return 0;
  }
  return value.intValue;
}

bool isRevisionCompatible(const QEL::IPlugInClassDescription& classDescription, const QEL::String& version) {
  QEL::Variant revision;
  if (!QEL::getClassAttribute(revision, classDescription, QEL::MutableCString(kClassRevisionKey))) {
    return true;
  }
  int64_t supported = 0;
  if (revision.valueType() == QEL::VariantRecord::kInt) {
    supported = revision.intValue;
  } else if (revision.valueType() == QEL::VariantRecord::kFloat) {
    supported = static_cast<int64_t>(revision.floatValue);
  }
  // A float revision is truncated, so 2.7 matches version 2. A revision that is neither integer
  // nor float leaves supported at 0 and matches a text that reads as 0.
  return supported == readVersionNumber(version);
}

}  // namespace Gearbay
