/*
 * Turns a component tree into a synchronisation document and applies one that comes from a client.
 * encodeSynchronization picks a JSON or UBJSON writer, lets one ServerContentWriter walk the
 * component and its children, and then packs the finished stream into the message body. Entry
 * tables shared by several lists are collected during the walk and written after it, so
 * writeShared has to follow writeContent on the same object. applySynchronization goes the other
 * way: it matches members to parameters and children by name and passes over names it does not
 * find.
 */
#include "core/server/serversynchronization.h"

#include <cstdio>
#include <string_view>

#include "core/data/coreattributes.h"
#include "core/data/corecomponent.h"
#include "core/data/coredocumenthandler.h"
#include "core/data/corejsonwriter.h"
#include "core/data/coremessagebody.h"
#include "core/data/coreparameter.h"
#include "core/data/coreubjsonwriter.h"
#include "core/io/corememorystream.h"
#include "core/server/deviceservercomponent.h"
#include "deziv/networkmanager.h"

namespace {

constexpr uint32_t kSyncGrowthStep = 8192;

bool isPrivate(const CoreParameter& parameter) { return parameter.descriptor().flags & CoreParameter::kPrivate; }
bool publishes(const CoreParameter& parameter) { return parameter.descriptor().flags & CoreParameter::kPublish; }

// Null means that the parameter is not a list; the callers branch on that instead of on the
// descriptor's type.
const CoreListParameter* listOf(CoreParameter& parameter) {
  return static_cast<const CoreListParameter*>(parameter.queryInterface(coreFourCC("LPar")));
}
const CoreCurveParameter* curveOf(CoreParameter& parameter) {
  return static_cast<const CoreCurveParameter*>(parameter.queryInterface(coreFourCC("NPar")));
}

// Opens a member object the first time something goes into it.
class LazyObject {
 public:
  LazyObject(CoreDocumentHandler& out, const char* key) : out_(out), key_(key) {}
  // Closes the object only if it was opened, so a kind without entries leaves no empty object in
  // the document. The end of the scope decides where the closing goes.
  ~LazyObject() {
    if (open_) out_.endObject(key_);
  }
  // Counts each call as one entry, so call it exactly once per entry written; full() relies on
  // that count.
  CoreDocumentHandler& open() {
    if (!open_) out_.beginObject(key_);
    open_ = true;
    ++count_;
    return out_;
  }
  bool full() const { return count_ >= ServerContentWriter::kMaxEntriesPerKind; }

 private:
  CoreDocumentHandler& out_;
  const char* key_;
  bool open_ = false;
  int32_t count_ = 0;
};

// Integers are tested first so that they go out as whole numbers; the other numeric types go out
// as reals and everything else as text.
void writeValue(CoreDocumentHandler& out, CoreParameter& parameter) {
  if (parameter.descriptor().type == CoreParameter::kInteger) {
    out.integer(parameter.name(), parameter.intValue());
  } else if (parameter.isNumeric()) {
    out.real(parameter.name(), parameter.value());
  } else {
    char text[CoreParameter::kStringCapacity];
    parameter.readString(text);
    // Forces an end within the buffer, whatever readString left in the last byte.
    text[CoreParameter::kStringCapacity - 1] = 0;
    out.string(parameter.name(), text, 0);
  }
}

// A null entry is written as an empty string rather than skipped, so that array positions keep
// matching the list's indexes.
void writeEntries(CoreDocumentHandler& out, std::string_view key, const CoreListParameter& list) {
  out.beginArray(key);
  for (int32_t i = 0; i < list.entryCount(); ++i) {
    const char* text = list.entryText(i);
    out.string({}, text ? text : "", 0);
  }
  out.endArray(key);
}

// "units" is left out when null or empty, and "curve" and "mid" appear together, only for a
// parameter that has a curve.
void writeRange(CoreDocumentHandler& out, CoreParameter& parameter) {
  out.beginObject(parameter.name());
  out.real("min", parameter.minimum());
  out.real("max", parameter.maximum());
  out.real("def", parameter.defaultValue());
  const char* units = parameter.units();
  if (units && *units) out.string("units", units, 0);
  if (const CoreCurveParameter* curve = curveOf(parameter)) {
    const char* name = curve->curveName();
    out.string("curve", name ? name : "", 0);
    out.real("mid", curve->curveMiddle());
  }
  out.endObject(parameter.name());
}

// A component that publishes nothing itself is still written when it has children, because they
// can only be reached through its object. Such an object may end up empty if none of those
// children qualifies.
bool isSynchronizedChild(CoreComponent& child) {
  if (!child.queryInterface(kServerComponentCode) || child.excludedFromSync()) return false;
  return child.publishedCount() > 0 || child.childCount() > 0 || (child.flags() & CoreComponent::kWriteClassId);
}

// The text takes 32 hex digits, 4 dashes and 2 braces, 38 characters plus the terminator, which
// fits the 40 bytes. The bytes are printed in stored order, without swapping.
void writeClassId(CoreDocumentHandler& out, const uint8_t* id) {
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id[0],
                id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13], id[14],
                id[15]);
  out.string("classId", text, 0);
}

}  // namespace

// Returns the table's position in the "shared" strings array, adding the table at first use. Both
// address and count must match: two lists showing 3 entries of one table both get 0, while a third
// showing only 2 of them gets 1. The list pointer is kept, so the lists must outlive writeShared.
int32_t ServerContentWriter::sharedIndex(const CoreListParameter& list) {
  const void* storage = list.sharedTable();
  int32_t count = list.entryCount();
  for (std::size_t i = 0; i < tables_.size(); ++i)
    if (tables_[i].storage == storage && tables_[i].count == count) return int32_t(i);
  tables_.push_back(SharedTable{storage, count, &list});
  return int32_t(tables_.size() - 1);
}

void ServerContentWriter::writeContent(const CoreComponent& component) {
  if (component.flags() & CoreComponent::kWriteClassId) writeClassId(out_, component.classId());

  // One published parameter is enough to bring in the values of all parameters that are not
  // private, including those not published.
  if (component.publishedCount() > 0) {
    LazyObject values(out_, "values");
    for (int32_t i = 0; i < component.parameterCount(); ++i) {
      CoreParameter& parameter = *component.parameterAt(i);
      if (!isPrivate(parameter)) writeValue(values.open(), parameter);
    }
  }
  {
    // The braces around each kind end its LazyObject before the next one opens; without them
    // "strings" would be nested inside "ranges" and so on.
    LazyObject strings(out_, "strings");
    for (int32_t i = 0; i < component.parameterCount() && !strings.full(); ++i) {
      CoreParameter& parameter = *component.parameterAt(i);
      const CoreListParameter* list = listOf(parameter);
      if (!list || isPrivate(parameter) || !publishes(parameter)) continue;
      // A list on a shared table writes only the table's index, an integer, where other lists
      // write their array of entries.
      if (list->sharedTable())
        strings.open().integer(parameter.name(), sharedIndex(*list));
      else
        writeEntries(strings.open(), parameter.name(), *list);
    }
  }
  {
    LazyObject ranges(out_, "ranges");
    for (int32_t i = 0; i < component.parameterCount() && !ranges.full(); ++i) {
      CoreParameter& parameter = *component.parameterAt(i);
      if (isPrivate(parameter) || !publishes(parameter)) continue;
      if (const CoreListParameter* list = listOf(parameter)) {
        // A list's natural range follows from its entries and is not repeated. With 3 entries, 0
        // to 2 is left out, while 0 to 1 is written.
        bool narrowed = parameter.minimum() > 0.0 || parameter.maximum() < double(list->entryCount() - 1);
        if (!narrowed) continue;
      }
      writeRange(ranges.open(), parameter);
    }
  }
  {
    LazyObject states(out_, "states");
    for (int32_t i = 0; i < component.parameterCount() && !states.full(); ++i) {
      CoreParameter& parameter = *component.parameterAt(i);
      // Only disabled parameters are listed; a missing name means enabled.
      if (!isPrivate(parameter) && !parameter.enabled()) states.open().integer(parameter.name(), 1);
    }
  }
  LazyObject children(out_, "children");
  for (int32_t i = 0; i < component.childCount(); ++i) {
    CoreComponent& child = *component.childAt(i);
    if (!isSynchronizedChild(child)) continue;
    children.open().beginObject(child.name());
    // The recursion uses the same writer, so table indexes hold for the whole document and not
    // just for one component.
    writeContent(child);
    out_.endObject(child.name());
  }
}

void ServerContentWriter::writeShared() {
  if (tables_.empty()) return;
  out_.beginObject("shared");
  out_.beginArray("strings");
  // Must keep the order of tables_, since the indexes already written refer to it. Each table is
  // read through the first list that used it.
  for (const SharedTable& table : tables_) {
    out_.beginArray({});
    for (int32_t i = 0; i < table.count; ++i) {
      const char* text = table.list->entryText(i);
      out_.string({}, text ? text : "", 0);
    }
    out_.endArray({});
  }
  out_.endArray("strings");
  out_.endObject("shared");
}

namespace {

void writeDocument(CoreDocumentHandler& out, const CoreComponent& component, const char* partPath) {
  ServerContentWriter writer(out);
  out.beginObject({});
  out.string("id", partPath ? "SynchronizePart" : "Synchronize", 0);
  if (partPath) out.string("part", partPath, 0);
  writer.writeContent(component);
  writer.writeShared();
  out.endObject({});
}

}  // namespace

// A code other than the two UBJSON ones gives JSON, and only the two compressed codes ask for
// compression.
bool encodeSynchronization(CoreEncodedMessageBody& body, uint32_t bodyCode, const CoreComponent& component,
                           const char* partPath) {
  body.body.code = bodyCode;
  body.body.size = CoreMessageBody::kRecordSize;
  bool ubjson = bodyCode == kCoreBodyUbjson || bodyCode == kCoreBodyCompressedUbjson;
  bool compress = bodyCode == kCoreBodyCompressedJson || bodyCode == kCoreBodyCompressedUbjson;
  CoreMemoryStream stream(kSyncGrowthStep);
  bool written;
  if (ubjson) {
    CoreUbjsonWriter writer(stream);
    writeDocument(writer, component, partPath);
    written = writer.succeeded();
  } else {
    CoreJsonWriter writer(stream, true);
    writeDocument(writer, component, partPath);
    // The JSON writer's result comes from flush(), which therefore has to run before the stream is
    // packed.
    written = writer.flush();
  }
  if (!written) return false;
  return compressMessageBody(body, stream, compress);
}

namespace {

// Text goes only to string parameters and numbers only to the others; nothing is converted between
// them. An integer member is read as a float too, so both number types share one path.
void applyValue(CoreParameter& parameter, const CoreAttribute& member) {
  bool isString = parameter.descriptor().type == CoreParameter::kString;
  switch (member.type()) {
    case CoreAttributeValue::kString:
      if (isString) {
        parameter.setString(member.getCString(), true);
        return;
      }
      break;
    case CoreAttributeValue::kInteger:
    case CoreAttributeValue::kFloat:
      if (!isString) {
        parameter.setValue(member.asFloat(), true);
        return;
      }
      break;
    default:
      break;
  }
  ZUReportMessage(0, "Synchronize: value of unexpected type for parameter %s dropped", parameter.name());
}

}  // namespace

// Unknown names and private or disabled parameters are passed over silently; only a value of the
// wrong type is logged. Either member may be missing, and an empty message changes nothing.
void applySynchronization(CoreComponent& component, const CoreAttributes& message) {
  if (const CoreAttribute* values = message.find("values"); values && values->getObject()) {
    const CoreAttributes& members = *values->getObject();
    for (int32_t i = 0; i < members.count(); ++i) {
      const CoreAttribute& member = *members.at(i);
      CoreParameter* parameter = component.findParameter(member.name());
      if (!parameter || isPrivate(*parameter) || !parameter->enabled()) continue;
      applyValue(*parameter, member);
    }
  }
  if (const CoreAttribute* children = message.find("children"); children && children->getObject()) {
    const CoreAttributes& members = *children->getObject();
    for (int32_t i = 0; i < members.count(); ++i) {
      const CoreAttribute& member = *members.at(i);
      CoreComponent* child = component.findChild(member.name());
      if (child && child->queryInterface(kServerComponentCode) && member.getObject())
        applySynchronization(*child, *member.getObject());
    }
  }
}
