// Entry point of the JSON text parser.
#include "jsoneventadapter.h"

QEL_EXPORT QEL::tresult QELJsonParse(QEL::IByteStream* stream, QEL::IParseHandler* handler) {
  return QEL::Text::JsonEventAdapter::parse(stream, handler, nlohmann::json::input_format_t::json);
}
