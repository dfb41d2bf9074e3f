#include "classfilterhost.h"

namespace QEL {

ClassFilterHost* ClassFilterHost::create() {
  // Never freed: a filter may be asked about until the process ends.
  static ClassFilterHost* const host = new ClassFilterHost;
  host->retain();
  return host;
}

ClassFilterHost::~ClassFilterHost() {
  if (filter != nullptr) {
    filter->release();
  }
}

bool ClassFilterHost::isClassFiltered(const UID& classId) {
  if (filter == nullptr) {
    return false;
  }
  // Held across the call: the filter may be replaced from inside it.
  IPlugInClassFilter* asked = filter;
  asked->retain();
  const bool filtered = asked->isClassFiltered(classId);
  asked->release();
  return filtered;
}

void ClassFilterHost::setClassFilter(IPlugInClassFilter* newFilter) {
  if (newFilter != nullptr) {
    newFilter->retain();
  }
  IPlugInClassFilter* old = filter;
  filter = newFilter;
  if (old != nullptr) {
    old->release();
  }
}

}  // namespace QEL
