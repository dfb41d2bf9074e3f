// QuietDebugOutput: keeps the framework's debug output and warnings off the
// fuzzer's standard error. Hostile documents make warnings by the thousand
// (unknown classes, refused values); writing them would slow the runs down
// and bury the one report that matters. The texts are still formatted.
#pragma once

#include "qel/system.h"

class QuietDebugOutput {
 public:
  static void install() {
    QELSetDebugOutputFunction([](void*, const char*) {}, nullptr);
    QELSetWarningFunction([](void*, QEL::ModuleRef, const char*) {}, nullptr);
  }
};
