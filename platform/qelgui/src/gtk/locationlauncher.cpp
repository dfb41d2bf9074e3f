/*
 * Passes a URI to a replaceable launcher function, GIO's by default, and prints the reason to the
 * debug output when it fails.
 */
#include "gtk/locationlauncher.h"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

#include "qel/system.h"
#include "qel/windowpresenter.h"

namespace QEL::LocationLauncher {

namespace {

// One slot shared by open() and the exported setter; null stands for the GIO launcher.
QELLocationLauncher& installed() {
  static QELLocationLauncher launcher = nullptr;
  return launcher;
}

bool openThroughGio(const char* uri, char* error, int errorSize) {
  GError* failure = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &failure) != FALSE) {
    return true;
  }
  // g_strlcpy cuts a long message to the buffer and still terminates it.
  if (error != nullptr && errorSize > 0) {
    g_strlcpy(error, failure != nullptr ? failure->message : "", static_cast<gsize>(errorSize));
  }
  if (failure != nullptr) {
    g_error_free(failure);
  }
  return false;
}

}  // namespace

bool open(const std::string& uri) {
  const QELLocationLauncher launcher = installed() != nullptr ? installed() : &openThroughGio;
  std::vector<char> reason(512, '\0');
  if (launcher(uri.c_str(), reason.data(), static_cast<int>(reason.size()))) {
    return true;
  }
  // An installed launcher may fill all 512 bytes, so the end is forced before the buffer is read
  // as a string.
  reason.back() = '\0';
  const std::string line = "Could not open " + uri + ": " + reason.data() + "\n";
  QELDebugPrintCString(line.c_str());
  return false;
}

}  // namespace QEL::LocationLauncher

// Passing null brings the GIO launcher back.
QEL_EXPORT void QELSetLocationLauncher(QELLocationLauncher launcher) {
  QEL::LocationLauncher::installed() = launcher;
}
