// The fault that a test has asked the library to show.
#pragma once

#include <mutex>
#include <string>

namespace DSP::RedeveVoz {

class TestFault {
 public:
  static TestFault& instance();

  void set(int fault, const char* operationName);
  bool is(int fault) const;
  // Whether a bind of the operation is to be refused.
  bool refuses(const char* operationName) const;

 private:
  TestFault() = default;

  mutable std::mutex mutex_;
  int fault_ = 0;
  std::string operationName_;
};

}  // namespace DSP::RedeveVoz
