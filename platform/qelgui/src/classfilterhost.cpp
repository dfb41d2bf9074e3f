#include "classfilterhost.h"

namespace QEL {

ClassFilterHost* ClassFilterHost::create() {
  // Never freed: a filter may be asked about until the process ends.
  static ClassFilterHost* const host = new ClassFilterHost;
  host->retain();
  return host;
}

bool ClassFilterHost::isClassFiltered(const UID& classId) {
  if (filter == nullptr) {
    return false;
  }
  // Held across the call: the filter may be replaced from inside it.
  const SharedPtr<IPlugInClassFilter> asked = filter;
  return asked->isClassFiltered(classId);
}

void ClassFilterHost::setClassFilter(IPlugInClassFilter* newFilter) {
  filter = newFilter;
}

}  // namespace QEL
