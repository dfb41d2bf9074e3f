/*
 * Sends a single warning line, newline included, to the debug output.
 */
#include "problemreport.h"

#include "qel/system.h"

namespace QEL::ProblemReport {

void warn(const std::string& text) {
  QELDebugPrintCString(("### Warning: " + text + "\n").c_str());
}

}  // namespace QEL::ProblemReport
