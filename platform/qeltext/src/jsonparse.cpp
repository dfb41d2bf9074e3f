// Entry point of the JSON text parser.
#include "jsoneventadapter.h"

QEL_EXPORT QEL::tresult QELJsonParse(QEL::IByteStream* stream, QEL::IParseHandler* handler) {
  return QEL::Text::JsonEventAdapter::parse(stream, handler, nlohmann::json::input_format_t::json);
}

QEL_EXPORT QEL::tresult QELJsonParseBytes(const void* bytes, int size, QEL::IParseHandler* handler) {
  // The size is checked while still signed: cast to size_t, -1 would become the largest possible
  // length. Zero passes and reaches the adapter as an empty document.
  if (size < 0) {
    return QEL::kResultFailed;
  }
  return QEL::Text::JsonEventAdapter::parse(static_cast<const char*>(bytes), static_cast<std::size_t>(size), handler,
                                            nlohmann::json::input_format_t::json);
}
