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
    thrown = std::string("\"") + error.what() + "\"";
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
