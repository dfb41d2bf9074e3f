// ParseEventChecker: the handler the JSON and UBJSON parser fuzzers hand
// their parsers. It reads every key and text it is given, so a dangling or
// unterminated string is caught by the sanitizers, and it checks that the
// events nest as the document does. checkParse runs one fuzz input through
// a parser with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/storage/memorystreamobject.h"
#include "qel/json.h"

class ParseEventChecker : public QEL::IParseHandler {
 public:
  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override {
    if (interfaceId == QEL::IParseHandler::iid || interfaceId == QEL::kIUnknownUID) {
      *obj = static_cast<QEL::IParseHandler*>(this);
      return QEL::kResultOk;
    }
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  // Lives on the fuzzer's stack.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  bool beginObject(const QEL::IStringObject* key) override { return begin(key, kObject); }
  bool endObject() override { return end(kObject); }
  bool beginArray(const QEL::IStringObject* key) override { return begin(key, kArray); }
  bool endArray() override { return end(kArray); }
  bool value(const char* key, const QEL::VariantRecord& record) override {
    checksum += key != nullptr ? std::strlen(key) : 0;
    return value(record);
  }
  bool value(const QEL::IStringObject* key, const QEL::VariantRecord& record) override {
    read(key);
    return value(record);
  }

  // The parser reported a complete document: every container was closed.
  bool isBalanced() const { return open.empty() && !mismatched; }
  // An end event that closed nothing or the wrong kind of container.
  bool hasMismatch() const { return mismatched; }

 private:
  enum Container : uint8_t { kObject, kArray };

  bool begin(const QEL::IStringObject* key, Container kind) {
    read(key);
    open.push_back(kind);
    return true;
  }
  bool end(Container kind) {
    if (open.empty() || open.back() != kind) {
      mismatched = true;
      return false;
    }
    open.pop_back();
    return true;
  }
  bool value(const QEL::VariantRecord& record) {
    if (record.valueType() == QEL::VariantRecord::kString) {
      read(record.string);
    }
    return true;
  }
  void read(const QEL::IStringObject* text) {
    if (text == nullptr) {
      return;
    }
    const char16_t* characters = text->characters();
    const int length = text->length();
    for (int index = 0; index < length; ++index) {
      checksum += characters[index];
    }
    // The terminator is promised as well.
    checksum += characters[length];
  }

  std::vector<Container> open;
  bool mismatched = false;
  uint64_t checksum = 0;
};

// Parses the input from a memory stream and traps when the events do not
// match the document. The input is copied so that the stream owns bytes it
// may write to.
inline int checkParse(const uint8_t* data, size_t size,
                      QEL::tresult (*parse)(QEL::IByteStream* stream, QEL::IParseHandler* handler)) {
  if (size > INT32_MAX) {
    return 0;
  }
  std::vector<uint8_t> document(data, data + size);
  QEL::MemoryStreamObject stream(document.empty() ? nullptr : document.data(), static_cast<int>(document.size()));
  ParseEventChecker checker;
  const QEL::tresult result = parse(&stream, &checker);
  if (checker.hasMismatch() || (result == QEL::kResultOk && !checker.isBalanced())) {
    __builtin_trap();
  }
  return 0;
}
