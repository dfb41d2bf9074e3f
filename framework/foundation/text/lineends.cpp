/*
 * Builds the line-end strings once, on the first call, and returns the CR LF one by reference.
 */
#include "foundation/text/lineends.h"

namespace QEL {

namespace {

struct LineEnds {
  String crlf = String::constant("\r\n");
  String cr = String::constant("\r");
  String lf = String::constant("\n");
};

}  // namespace

const String& lineEndStrings() {
  static const LineEnds lineEnds;
  return lineEnds.crlf;
}

}  // namespace QEL
