#include "familyfailure.h"

#include <exception>

#include "qel/logger.h"
#include "qel/text.h"

namespace Gearbay {

void logFamilyFailure(const std::string& family, const char* where) {
  std::string thrown;
  try {
    throw;
  } catch (const std::exception& error) {
    // A plug-in's own exception class may give no text at all.
    const char* what = error.what();
    thrown = what != nullptr ? std::string("\"") + what + "\"" : "an exception without a text";
  } catch (...) {
    thrown = "an exception of unknown type";
  }
  const std::string text = "Hardware family " + family + " dropped: its " + where + " threw " + thrown;
  QEL::LogEventRecord event;
  event.severity = 1;
  event.message = QELCreateString(QEL::kEncodingUtf8, text.c_str(), int(text.size()));
  QELGetLogger()->log(event);
  if (event.message != nullptr) {
    event.message->release();
  }
}

}  // namespace Gearbay
