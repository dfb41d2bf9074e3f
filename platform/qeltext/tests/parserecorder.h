// A parse handler that writes down every event as one line of text, so that
// tests compare whole event sequences:
//   "{key" / "}"  object begin and end      "[key" / "]"  array begin and end
//   "key=i:42"  "key=d:1.5"  "key=s:text"  "key=null"      values by type
// Keys and texts appear as UTF-8.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "qel/json.h"
#include "qel/text.h"

namespace QEL::Testing {

inline std::string utf8Of(const IStringObject* text) {
  if (text == nullptr) {
    return "<null>";
  }
  std::string buffer(size_t(text->length()) * 3 + 1, '\0');
  int written = text->writeBytes(kEncodingUtf8, buffer.data(), static_cast<int>(buffer.size()), 0);
  buffer.resize(size_t(written));
  return buffer;
}

inline std::string describeDouble(double value) {
  char digits[32];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

inline std::string describe(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kEmpty:
      return "null";
    case VariantRecord::kInt:
      return "i:" + std::to_string(value.intValue);
    case VariantRecord::kFloat:
      return "d:" + describeDouble(value.floatValue);
    case VariantRecord::kString:
      return "s:" + utf8Of(value.string);
    default:
      return "type " + std::to_string(value.valueType());
  }
}

class ParseRecorder final : public IParseHandler {
 public:
  ParseRecorder() = default;
  ParseRecorder(const ParseRecorder&) = delete;
  ParseRecorder& operator=(const ParseRecorder&) = delete;
  ~ParseRecorder() {
    for (IStringObject* object : kept) {
      object->release();
    }
  }

  tresult queryInterface(const UID& requested, void** obj) override {
    if (requested == kIUnknownUID || requested == IParseHandler::iid) {
      *obj = static_cast<IParseHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  bool beginObject(const IStringObject* key) override { return record("{" + utf8Of(key)); }
  bool endObject() override { return record("}"); }
  bool beginArray(const IStringObject* key) override { return record("[" + utf8Of(key)); }
  bool endArray() override { return record("]"); }
  // A key reads the same whichever of the two calls carried it; textKeys
  // counts those that came as text.
  bool value(const char* key, const VariantRecord& value) override {
    ++textKeys;
    keepText(value);
    return record(std::string(key) + "=" + describe(value));
  }
  bool value(const IStringObject* key, const VariantRecord& value) override {
    if (keepStrings) {
      keep(key);
    }
    keepText(value);
    return record(utf8Of(key) + "=" + describe(value));
  }

  std::vector<std::string> events;
  int stopAt = -1;           // the event (counted from 0) that answers false
  bool keepStrings = false;  // retain every key and text, as a consumer that keeps them
  std::vector<IStringObject*> kept;
  std::vector<bool> textsOwned;
  int textKeys = 0;

 private:
  bool record(std::string line) {
    events.push_back(std::move(line));
    return static_cast<int>(events.size()) - 1 != stopAt;
  }
  void keepText(const VariantRecord& value) {
    if (keepStrings && value.valueType() == VariantRecord::kString) {
      keep(value.string);
      textsOwned.push_back((value.type & VariantRecord::kShared) != 0);
    }
  }
  void keep(const IStringObject* object) {
    auto* held = const_cast<IStringObject*>(object);
    held->retain();
    kept.push_back(held);
  }
};

// What one parse delivered.
struct ParseOutcome {
  tresult result;
  std::vector<std::string> events;
};

}  // namespace QEL::Testing
