// The folder that holds a test program's temporary folders.
//
// One per run of a program, made under the system's temporary folder before
// main and removed with all it holds when the program that made it ends. A
// death test's child, forked or started anew by GoogleTest, makes its folders
// in its parent's: a child that ends with _Exit skips every destructor, and
// its folders would otherwise stay behind on every run.
#pragma once

#include <string>

namespace TestSupport {

// Empty when no folder could be made.
const std::string& temporaryRoot();

}  // namespace TestSupport
