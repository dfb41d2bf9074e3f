// Entry point of the UBJSON parser.
#include "jsoneventadapter.h"

QEL_EXPORT QEL::tresult QELUBJsonParse(QEL::IByteStream* stream, QEL::IParseHandler* handler) {
  return QEL::Text::JsonEventAdapter::parse(stream, handler, nlohmann::json::input_format_t::ubjson);
}
