#pragma once

#include <cstdint>
#include <string_view>

// Events of a document, produced by the readers and consumed by the writers
// and the tree builder. `key` is the member name inside an object and the
// empty text for array elements and the document's root.
class CoreDocumentHandler {
public:
  enum StringFlag : uint32_t { kKeepPointer = 2 };  // readers always pass 0

  virtual ~CoreDocumentHandler() = default;
  virtual void beginObject(std::string_view key) = 0;
  virtual void endObject(std::string_view key) = 0;
  virtual void beginArray(std::string_view key) = 0;
  virtual void endArray(std::string_view key) = 0;
  virtual void string(std::string_view key, std::string_view text, uint32_t flags) = 0;
  virtual void boolean(std::string_view key, bool value) = 0;
  virtual void real(std::string_view key, double value) = 0;
  virtual void integer(std::string_view key, int64_t value) = 0;
  virtual void null(std::string_view key) = 0;
};

// Takes every event and keeps nothing: for reads that only check or count.
class CoreNullDocumentHandler final : public CoreDocumentHandler {
public:
  void beginObject(std::string_view) override {}
  void endObject(std::string_view) override {}
  void beginArray(std::string_view) override {}
  void endArray(std::string_view) override {}
  void string(std::string_view, std::string_view, uint32_t) override {}
  void boolean(std::string_view, bool) override {}
  void real(std::string_view, double) override {}
  void integer(std::string_view, int64_t) override {}
  void null(std::string_view) override {}
};

// Where the readers tell what went wrong: the position is the number of
// characters consumed (JSON) or the stream position (UBJSON).
class CoreParseErrorSink {
public:
  virtual ~CoreParseErrorSink() = default;
  virtual void report(int64_t position, const char* message) = 0;
};

// Nesting deeper than this is refused, so a hostile document cannot run the
// recursive readers out of stack.
constexpr int kCoreMaxDocumentDepth = 256;

// More values than this (every container counts as one) fail the document.
// A small compressed body may inflate to millions of one-byte values, each
// of which would cost the tree a node; the application's readers refuse
// documents past the same count. Far above anything the plug-in exchanges:
// a megabyte of JSON holds at most half a million values.
constexpr int64_t kCoreMaxDocumentValues = int64_t(2) * 1024 * 1024;
