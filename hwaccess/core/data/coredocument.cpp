#include "core/data/coredocument.h"

#include <string_view>

#include "core/data/coreattributequeue.h"
#include "core/data/coreattributes.h"
#include "core/data/coreattributesbuilder.h"
#include "core/data/corejsonreader.h"
#include "core/data/corejsonwriter.h"
#include "core/data/coreubjsonreader.h"
#include "core/data/coreubjsonwriter.h"

namespace {
void walkValue(std::string_view key, const CoreAttributeValue& value, CoreDocumentHandler& handler) {
  switch (value.type()) {
    case CoreAttributeValue::kEmpty:
      handler.null(key);
      break;
    case CoreAttributeValue::kInteger:
      handler.integer(key, value.getInteger());
      break;
    case CoreAttributeValue::kFloat:
      handler.real(key, value.getFloat());
      break;
    case CoreAttributeValue::kString:
      handler.string(key, value.getString(), 0);
      break;
    case CoreAttributeValue::kArray: {
      handler.beginArray(key);
      const CoreAttributeQueue& array = *value.getArray();
      for (int32_t i = 0; i < array.count(); ++i) walkValue({}, *array.at(i), handler);
      handler.endArray(key);
      break;
    }
    case CoreAttributeValue::kObject:
      handler.beginObject(key);
      coreWalkAttributes(*value.getObject(), handler);
      handler.endObject(key);
      break;
  }
}
}  // namespace

void coreWalkAttributes(const CoreAttributes& list, CoreDocumentHandler& handler) {
  for (int32_t i = 0; i < list.count(); ++i) {
    const CoreAttribute& attribute = *list.at(i);
    walkValue(attribute.name(), attribute, handler);
  }
}

bool CoreDocumentReader::read(CoreAttributes& target) {
  target.clear();
  CoreAttributesBuilder builder(target);
  bool ok;
  switch (format_) {
    case kCoreJson:
    case kCoreRelaxedJson:
      ok = CoreJsonReader(stream_, builder, nullptr, format_ == kCoreRelaxedJson).parse();
      break;
    case kCoreUbjson:
      ok = CoreUbjsonReader(stream_, builder, nullptr).parse();
      break;
    default:
      ok = false;
      break;
  }
  if (!ok) target.clear();
  return ok;
}

bool CoreDocumentWriter::write(const CoreAttributes& source) {
  switch (format_) {
    case kCoreJson:
    case kCoreRelaxedJson: {
      CoreJsonWriter writer(stream_, (options_ & kCompact) != 0);
      writer.beginObject({});
      coreWalkAttributes(source, writer);
      writer.endObject({});
      return writer.flush();
    }
    case kCoreUbjson: {
      CoreUbjsonWriter writer(stream_);
      writer.beginObject({});
      coreWalkAttributes(source, writer);
      writer.endObject({});
      return writer.succeeded();
    }
    default:
      return false;
  }
}
