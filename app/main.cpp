// Program entry of Gearbay.
#include "module/programentry.h"

int main(int argc, char** argv) {
  Gearbay::ApplicationModule module;
  return Gearbay::runProgram(argc, argv, module);
}
