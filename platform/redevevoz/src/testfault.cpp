/*
 * Keeps one fault setting for the whole process behind a mutex: a setter replaces code and
 * operation name under one lock, and the queries take the same lock, so none reads a half-made
 * change.
 */
#include "testfault.h"

#include "qel/redevevoz.h"

namespace DSP::RedeveVoz {

TestFault& TestFault::instance() {
  // Never destroyed: callers' exit handlers may still bind.
  static TestFault* const fault = new TestFault();
  return *fault;
}

void TestFault::set(int fault, const char* operationName) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  operationName_ = operationName != nullptr ? operationName : "";
}

bool TestFault::is(int fault) const {
  std::lock_guard lock(mutex_);
  return fault_ == fault;
}

bool TestFault::refuses(const char* operationName) const {
  std::lock_guard lock(mutex_);
  return fault_ == Testing::kRefuseOperation && operationName_ == operationName;
}

}  // namespace DSP::RedeveVoz
