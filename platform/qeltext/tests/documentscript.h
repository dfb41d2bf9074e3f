// A document as a list of writer calls. It drives a writer and, on its own,
// works out the events a parser must deliver for the written document, so a
// round trip compares what went in with what came out.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "parserecorder.h"
#include "qel/json.h"
#include "stringtestsupport.h"

namespace QEL::Testing {

// Steps are recorded once and used twice: writeTo replays them as writer calls, and expectedEvents
// derives the events from them without a writer or parser. The building methods return the script
// itself so that calls can be chained. Nothing checks that containers are closed properly;
// expectedEvents takes one entry off its stack per end step, so each end needs a matching begin
// before it.
class DocumentScript {
 public:
  DocumentScript& beginObject(std::u16string key = {}) { return add(Kind::BeginObject, std::move(key)); }
  DocumentScript& endObject() { return add(Kind::EndObject, {}); }
  DocumentScript& beginArray(std::u16string key = {}) { return add(Kind::BeginArray, std::move(key)); }
  DocumentScript& endArray() { return add(Kind::EndArray, {}); }
  DocumentScript& integer(std::u16string key, int64_t value) {
    VariantRecord& record = addValue(std::move(key));
    record.type = VariantRecord::kInt;
    record.intValue = value;
    return *this;
  }
  DocumentScript& real(std::u16string key, double value) {
    VariantRecord& record = addValue(std::move(key));
    record.type = VariantRecord::kFloat;
    record.floatValue = value;
    return *this;
  }
  // The text is kept in the step and not in the record, because the record only has a pointer to a
  // string object. That pointer is filled in when the step is used.
  DocumentScript& text(std::u16string key, std::u16string value) {
    addValue(std::move(key)).type = VariantRecord::kString;
    steps_.back().text = std::move(value);
    return *this;
  }
  // The record stays as it was constructed, which is what stands for the null value.
  DocumentScript& null(std::u16string key) { return add(Kind::Value, std::move(key)); }

  // Every call in order; false at the first call the writer refuses.
  bool writeTo(IDocumentWriter* writer) const {
    for (const Step& step : steps_) {
      // Every step passes a key object, also ends and array elements, where it is usually an empty
      // text and not a null pointer.
      Ref<IStringObject> key = makeString(step.key);
      bool ok = false;
      switch (step.kind) {
        case Kind::BeginObject: ok = writer->beginObject(key.get(), nullptr); break;
        case Kind::EndObject: ok = writer->endObject(key.get()); break;
        case Kind::BeginArray: ok = writer->beginArray(key.get(), nullptr); break;
        case Kind::EndArray: ok = writer->endArray(key.get()); break;
        case Kind::Value: {
          Ref<IStringObject> text = makeString(step.text);
          // Works on a copy, because the string object is released at the end of this case and the
          // stored step must not keep a pointer to it.
          VariantRecord record = step.record;
          if (record.valueType() == VariantRecord::kString) {
            record.string = text.get();
          }
          ok = writer->value(key.get(), record);
          break;
        }
      }
      if (!ok) {
        return false;
      }
    }
    return true;
  }

  // The parse events of the written document: keys exist only inside objects.
  std::vector<std::string> expectedEvents() const {
    std::vector<std::string> events;
    // One flag per open container, true for an object. The innermost one decides whether a step's
    // key counts: "ignored key" inside the list of everyKindOfValue reaches the writer but leaves
    // no trace in the expected events.
    std::vector<bool> insideObject;
    for (const Step& step : steps_) {
      std::string key;
      // At the top level nothing is open, so the root has no key either.
      if (!insideObject.empty() && insideObject.back()) {
        key = utf8(step.key);
      }
      switch (step.kind) {
        case Kind::BeginObject:
          // The key was worked out before the new container is pushed, since it belongs to the
          // container around it.
          events.push_back("{" + key);
          insideObject.push_back(true);
          break;
        case Kind::BeginArray:
          events.push_back("[" + key);
          insideObject.push_back(false);
          break;
        case Kind::EndObject:
          events.push_back("}");
          insideObject.pop_back();
          break;
        case Kind::EndArray:
          events.push_back("]");
          insideObject.pop_back();
          break;
        case Kind::Value: {
          Ref<IStringObject> text = makeString(step.text);
          VariantRecord record = step.record;
          if (record.valueType() == VariantRecord::kString) {
            record.string = text.get();
          }
          // For an array element the key is empty and the event begins with the equals sign.
          events.push_back(key + "=" + describe(record));
          break;
        }
      }
    }
    return events;
  }

 private:
  enum class Kind { BeginObject, EndObject, BeginArray, EndArray, Value };
  struct Step {
    Kind kind;
    std::u16string key;
    VariantRecord record;
    std::u16string text;
  };

  static std::string utf8(const std::u16string& text) { return utf8Of(makeString(text).get()); }

  DocumentScript& add(Kind kind, std::u16string key) {
    steps_.push_back(Step{kind, std::move(key), VariantRecord(), {}});
    return *this;
  }
  // The reference points into steps_ and holds only until the next step is added, as the vector
  // may then move its contents. Callers fill the record at once.
  VariantRecord& addValue(std::u16string key) {
    add(Kind::Value, std::move(key));
    return steps_.back().record;
  }

  std::vector<Step> steps_;
};

// Every value type, bounds of the integers, doubles that look like integers,
// texts with every kind of character that needs care, empty and nested
// containers, and keys that are empty or not ASCII.
inline DocumentScript everyKindOfValue() {
  using namespace std::string_literals;
  DocumentScript script;
  // The text with control characters has the s suffix because it contains a zero character: a
  // plain literal would be cut off there. Empty keys occur in two roles, ignored inside the list
  // but a real key near the end of the root object.
  script.beginObject()
      .integer(u"int", 42)
      .integer(u"negative", -7)
      .integer(u"zero", 0)
      .integer(u"int64 max", std::numeric_limits<int64_t>::max())
      .integer(u"int64 min", std::numeric_limits<int64_t>::min())
      .real(u"one point zero", 1.0)
      .real(u"negative zero", -0.0)
      .real(u"fraction", 0.1)
      .real(u"smallest", 5e-324)
      .real(u"largest", std::numeric_limits<double>::max())
      .real(u"big integral", 1e21)
      .text(u"empty", u"")
      .text(u"unicode", u"Gr\u00fc\u00dfe \u2013 \u65e5\u672c \U0001F600")
      .text(u"controls", u"tab\t nl\n cr\r nul\0 bell\x07 us\x1f del\x7f quote\" backslash\\ slash/"s)
      .null(u"nothing")
      .beginObject(u"nested")
      .beginObject(u"empty object")
      .endObject()
      .beginArray(u"empty array")
      .endArray()
      .beginArray(u"list")
      .integer(u"ignored key", 1)
      .real(u"", 2.5)
      .text(u"", u"three")
      .null(u"")
      .beginArray(u"")
      .integer(u"", 1)
      .endArray()
      .beginObject(u"")
      .text(u"k", u"v")
      .endObject()
      .endArray()
      .endObject()
      .text(u"\u043a\u043b\u044e\u0447 \u2713", u"key not in ASCII")
      .text(u"", u"empty key")
      .endObject();
  return script;
}

}  // namespace QEL::Testing
