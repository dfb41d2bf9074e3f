// The class-filter host of the GUI library (qelgui): plug-in browsers ask it
// whether to leave a class out, and it asks the filter that the
// application installs. Made through the plug-in manager; main thread only.
#pragma once

#include "qel/base.h"

namespace QEL {

constexpr UID kClassFilterHostClass = makeUID(0xB6035E5E, 0xFE1B, 0x4F61, 0x952A, 0xE35E7D15A4F0);

// Answers, class by class, whether the class carries the filter mark.
class IPlugInClassFilter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xFC08E61E, 0x8C58, 0x43AB, 0x859F, 0x686C1CEDCCA2);

  virtual bool isClassFiltered(const UID& classId) = 0;  // 3

 protected:
  ~IPlugInClassFilter() = default;
};

// Every instance is the one process-wide host, so that whoever installs the
// filter and whoever asks meet.
class IClassFilterHost : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x8C693638, 0x6FC9, 0x4FC1, 0x81C9, 0x42EEDDFD74E7);

  // 3: the installed filter's answer; false without a filter.
  virtual bool isClassFiltered(const UID& classId) = 0;
  // 4: holds a reference to the filter in place of the one before; null removes it.
  virtual void setClassFilter(IPlugInClassFilter* filter) = 0;

 protected:
  ~IClassFilterHost() = default;
};

}  // namespace QEL
