#include "jsoneventadapter.h"

#include <climits>
#include <cstdint>
#include <limits>

#include "encodings.h"
#include "stringobject.h"

namespace QEL::Text {
namespace {

constexpr int kReadChunk = 16 * 1024;

IStringObject* newStringFromUtf8(const std::string& utf8) {
  return StringObject::makeDecoded(kEncodingUtf8, utf8.data(), static_cast<int>(utf8.size()));
}

VariantRecord intRecord(int64_t value) {
  VariantRecord record;
  record.type = VariantRecord::kInt;
  record.intValue = value;
  return record;
}

VariantRecord floatRecord(double value) {
  VariantRecord record;
  record.type = VariantRecord::kFloat;
  record.floatValue = value;
  return record;
}

}  // namespace

JsonEventAdapter::JsonEventAdapter(IParseHandler* handler) : handler_(handler) {}

JsonEventAdapter::~JsonEventAdapter() {
  if (keyObject_ != nullptr) {
    keyObject_->release();
  }
}

// A key costs no object of its own per call: the one object is refilled
// while the handlers let it go, and only a handler that keeps a key makes
// the next one a new object.
const IStringObject* JsonEventAdapter::takeKey() {
  if (pendingKey_.empty()) {
    return QELGetEmptyString();
  }
  if (keyObject_ == nullptr) {
    keyObject_ = new StringObject;
  }
  keyObject_->assignUtf8(pendingKey_);
  pendingKey_.clear();
  return keyObject_;
}

void JsonEventAdapter::giveBackKey() {
  pendingKey_.clear();
  if (keyObject_ != nullptr && keyObject_->isShared()) {
    // The handler's reference keeps it; ours is given back.
    keyObject_->release();
    keyObject_ = nullptr;
  }
}

tresult JsonEventAdapter::parse(IByteStream* stream, IParseHandler* handler, Json::input_format_t format) {
  if (stream == nullptr || handler == nullptr) {
    return kResultFailed;
  }
  // nlohmann-json reports errors to the SAX object, but it may still throw
  // (bad_alloc, its own exceptions); nothing may cross the C boundary.
  try {
    std::string document;
    if (!readWholeStream(stream, document)) {
      return kResultFailed;
    }
    return parse(document.data(), document.size(), handler, format);
  } catch (...) {
    return kResultFailed;
  }
}

tresult JsonEventAdapter::parse(const char* bytes, std::size_t size, IParseHandler* handler,
                                Json::input_format_t format) {
  if ((bytes == nullptr && size > 0) || handler == nullptr) {
    return kResultFailed;
  }
  try {
    JsonEventAdapter adapter(handler);
    const char* const end = bytes + size;
    const bool complete = Json::sax_parse(bytes, end, &adapter, format, /*strict=*/true);
    return complete ? kResultOk : kResultFailed;
  } catch (...) {
    return kResultFailed;
  }
}

bool JsonEventAdapter::readWholeStream(IByteStream* stream, std::string& document) {
  // Reads go through a chunk on the stack: making room in the document
  // ahead of each read would zero-fill memory that small documents never
  // use. A stream that knows its length has the rest reserved up front, so
  // a large document grows once.
  if (stream->isSeekable()) {
    const int length = stream->getLength();
    const int position = stream->tell();
    if (position >= 0 && length > position) {
      document.reserve(document.size() + std::size_t(length - position));
    }
  }
  char chunk[kReadChunk];
  for (;;) {
    if (document.size() > std::size_t(INT_MAX) - kReadChunk) {
      return false;  // beyond what any stream of ints can describe
    }
    const int got = stream->read(chunk, kReadChunk);
    if (got < 0 || got > kReadChunk) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    document.append(chunk, std::size_t(got));
  }
}

bool JsonEventAdapter::countEvent() {
  if (events_ >= kMaxEvents) {
    return false;
  }
  ++events_;
  return true;
}

bool JsonEventAdapter::deliver(const VariantRecord& value) {
  if (!countEvent()) {
    return false;
  }
  // Most keys are plain text: handed over as the bytes they are, they cost
  // no string object and no conversion. A key the 8-bit form would change
  // (a zero, ill-formed UTF-8 from UBJSON) still travels as a string object.
  if (!pendingKey_.empty() && isPlainUtf8(pendingKey_)) {
    const bool goOn = handler_->value(pendingKey_.c_str(), value);
    pendingKey_.clear();
    return goOn;
  }
  const IStringObject* key = takeKey();
  const bool goOn = handler_->value(key, value);
  giveBackKey();
  return goOn;
}

bool JsonEventAdapter::null() { return deliver(VariantRecord()); }

bool JsonEventAdapter::boolean(bool value) { return deliver(intRecord(value ? 1 : 0)); }

bool JsonEventAdapter::number_integer(Json::number_integer_t value) { return deliver(intRecord(value)); }

bool JsonEventAdapter::number_unsigned(Json::number_unsigned_t value) {
  if (value <= Json::number_unsigned_t(std::numeric_limits<int64_t>::max())) {
    return deliver(intRecord(static_cast<int64_t>(value)));
  }
  return deliver(floatRecord(static_cast<double>(value)));
}

bool JsonEventAdapter::number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
  return deliver(floatRecord(value));
}

bool JsonEventAdapter::string(Json::string_t& value) {
  VariantRecord record;
  record.type = VariantRecord::kString | VariantRecord::kShared;
  record.string = newStringFromUtf8(value);
  bool goOn = deliver(record);
  record.string->release();
  return goOn;
}

bool JsonEventAdapter::binary(Json::binary_t& /*value*/) {
  return false;  // neither JSON nor UBJSON has binary values; no variant holds them
}

// An optimised UBJSON container announces its count up front, and elements
// of the types null, true and false take no bytes at all: a dozen bytes could
// otherwise ask for 2^63 events. A count the event budget cannot hold is
// refused before a single element is delivered; smaller counts are charged
// element by element as they arrive.
bool JsonEventAdapter::enterContainer(std::size_t elements) {
  if (depth_ >= kMaxDepth || !countEvent()) {
    return false;
  }
  if (elements != std::size_t(-1) && elements > kMaxEvents - events_) {
    return false;
  }
  ++depth_;
  return true;
}

bool JsonEventAdapter::start_object(std::size_t elements) {
  if (!enterContainer(elements)) {
    return false;
  }
  const IStringObject* key = takeKey();
  const bool goOn = handler_->beginObject(key);
  giveBackKey();
  return goOn;
}

bool JsonEventAdapter::key(Json::string_t& value) {
  pendingKey_ = value;
  return true;
}

bool JsonEventAdapter::end_object() {
  --depth_;
  return handler_->endObject();
}

bool JsonEventAdapter::start_array(std::size_t elements) {
  if (!enterContainer(elements)) {
    return false;
  }
  const IStringObject* key = takeKey();
  const bool goOn = handler_->beginArray(key);
  giveBackKey();
  return goOn;
}

bool JsonEventAdapter::end_array() {
  --depth_;
  return handler_->endArray();
}

bool JsonEventAdapter::parse_error(std::size_t /*position*/, const std::string& /*lastToken*/,
                                   const nlohmann::detail::exception& /*error*/) {
  return false;
}

}  // namespace QEL::Text
