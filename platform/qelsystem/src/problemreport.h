// Tells the user's log why this library refused to do something it was asked
// to (a lock or a file that is not the user's). Safe from any thread.
#pragma once

#include <string>

namespace QEL::ProblemReport {

// One line "### Warning: " and the text on the debug output.
void warn(const std::string& text);

}  // namespace QEL::ProblemReport
