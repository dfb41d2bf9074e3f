/*
 * Puts a plug-in refusal into the application's log as one event, and turns the exception being
 * handled into words that can serve as the reason.
 */
#include "pluginlog.h"

#include <exception>

#include "logger.h"
#include "qel/text.h"

namespace QEL {

void logRefusedPlugIn(const std::string& path, const std::string& reason) {
  const std::string text = "Plug-in " + path + " not loaded: " + reason;
  LogEventRecord event;
  event.severity = 1;
  event.message = QELCreateString(kEncodingUtf8, text.c_str(), static_cast<int>(text.size()));
  Logger::instance().log(event);
  if (event.message != nullptr) {
    event.message->release();
  }
}

std::string describeCaughtException() {
  try {
    // Rethrows the current exception to sort it by type; with none being handled, this would call
    // std::terminate.
    throw;
  } catch (const std::exception& error) {
    // A plug-in's own exception class may give no text at all.
    const char* text = error.what();
    return text != nullptr ? std::string("it threw \"") + text + "\"" : "it threw an exception without a text";
  } catch (...) {
    return "it threw an exception of unknown type";
  }
}

}  // namespace QEL
