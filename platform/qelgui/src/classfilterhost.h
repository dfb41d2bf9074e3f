// The class-filter host: one per process, so that the application that
// installs the filter and the browsers that ask meet.
#pragma once

#include "qel/classfilter.h"
#include "qel/plugins.h"
#include "qel/refcountedobject.h"
#include "qel/sharedptr.h"

namespace QEL {

class ClassFilterHost final : public RefCountedObject<IClassFilterHost, kInvalidArgument> {
 public:
  // The host with one reference for the caller.
  static ClassFilterHost* create();

  bool isClassFiltered(const UID& classId) override;
  void setClassFilter(IPlugInClassFilter* newFilter) override;

 private:
  ClassFilterHost() = default;
  ~ClassFilterHost() override = default;

  SharedPtr<IPlugInClassFilter> filter;
};

}  // namespace QEL
