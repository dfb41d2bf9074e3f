/*
 * Moves whole documents between a stream and an attribute tree, in JSON, relaxed JSON or UBJSON.
 * Reading turns the document into handler events from which a builder fills the tree; writing
 * walks the tree and sends the same kind of events to a format's writer. A long document is first
 * parsed with a handler that keeps nothing, so the stream must be back at its starting position
 * before the real read.
 */
#include "core/data/coredocument.h"

#include <string_view>

#include "core/data/coreattributequeue.h"
#include "core/data/coredocumenthandler.h"
#include "core/data/coreattributes.h"
#include "core/data/coreattributesbuilder.h"
#include "core/data/corejsonreader.h"
#include "core/data/corejsonwriter.h"
#include "core/data/coreubjsonreader.h"
#include "core/data/coreubjsonwriter.h"
#include "core/io/corestream.h"

namespace {
// Recurses together with coreWalkAttributes: an array calls this function for its elements with an
// empty key, an object goes back through the list walk. No case sends a boolean event.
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

bool parse(CoreStream& stream, int32_t format, CoreDocumentHandler& handler) {
  switch (format) {
    case kCoreJson:
    case kCoreRelaxedJson:
      return CoreJsonReader(stream, handler, nullptr, format == kCoreRelaxedJson).parse();
    case kCoreUbjson:
      return CoreUbjsonReader(stream, handler, nullptr).parse();
    default:
      return false;
  }
}

// Every value takes at least one byte, so only a document longer than the
// value budget can hold too many. Such a document is read once without
// building anything: one past the budget then costs a parse, not millions
// of nodes made and freed again. A stream that cannot tell its length is
// left to the budget of the real read.
bool withinValueBudget(CoreStream& stream, int32_t format) {
  // The document may begin in the middle of the stream, so its length is counted from here and not
  // from zero.
  const int64_t start = stream.tell();
  if (start < 0) return true;
  const int64_t end = stream.seek(0, CoreStream::kFromEnd);
  if (end < 0) return stream.seek(start, CoreStream::kFromStart) == start;
  if (stream.seek(start, CoreStream::kFromStart) != start) return false;
  if (end - start <= kCoreMaxDocumentValues) return true;
  CoreNullDocumentHandler none;
  const bool within = parse(stream, format, none);
  // The seek stands first so that the stream is rewound even when the trial parse failed. As the
  // trial is a full parse, a malformed long document is refused here too.
  return stream.seek(start, CoreStream::kFromStart) == start && within;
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
  if (!withinValueBudget(stream_, format_)) return false;
  CoreAttributesBuilder builder(target);
  const bool ok = parse(stream_, format_, builder);
  // The builder works on the target during the parse, so nodes made before the error may be in it.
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
      // The result is taken from the flush, which therefore has to follow the last event.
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
