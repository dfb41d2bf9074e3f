/*
 * Runs the launcher with the real executable path, process starter and stderr.
 */
#include <iostream>

#include "uninstalllauncher.h"

int main() {
  return Uninstaller::runLauncher(Uninstaller::executablePath(), Uninstaller::startDetached, std::cerr);
}
