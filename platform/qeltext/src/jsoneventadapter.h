// Turns the events of nlohmann-json's SAX reader (JSON text and UBJSON) into
// the calls of a parse handler.
//
// Ownership: every string object handed to the handler - keys and text
// values (records of type kString | kShared) - carries one reference that
// this adapter gives back right after the call. A handler that keeps one
// retains it. A key object nobody kept is used again for the next key.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "qel/json.h"

namespace QEL::Text {

class StringObject;

class JsonEventAdapter {
 public:
  using Json = nlohmann::json;

  // Deeper documents fail: the UBJSON reader recurses once per level, so
  // hostile input must not choose how deep the stack goes.
  static constexpr int kMaxDepth = 512;
  // More events fail the parse: a small compressed body may inflate to tens
  // of millions of tiny elements, each of which costs the handler a node.
  // Far above any document the system reads or writes: a megabyte of JSON
  // holds at most half a million values.
  static constexpr std::size_t kMaxEvents = std::size_t(2) * 1024 * 1024;

  // Reads the stream to its end and parses it as one document.
  static tresult parse(IByteStream* stream, IParseHandler* handler, Json::input_format_t format);
  // Parses size bytes in place as one document.
  static tresult parse(const char* bytes, std::size_t size, IParseHandler* handler, Json::input_format_t format);

  // The SAX interface nlohmann-json calls.
  bool null();
  bool boolean(bool value);
  bool number_integer(Json::number_integer_t value);
  bool number_unsigned(Json::number_unsigned_t value);
  bool number_float(Json::number_float_t value, const Json::string_t& text);
  bool string(Json::string_t& value);
  bool binary(Json::binary_t& value);
  bool start_object(std::size_t elements);
  bool key(Json::string_t& value);
  bool end_object();
  bool start_array(std::size_t elements);
  bool end_array();
  bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& error);

 private:
  explicit JsonEventAdapter(IParseHandler* handler);
  ~JsonEventAdapter();
  JsonEventAdapter(const JsonEventAdapter&) = delete;
  JsonEventAdapter& operator=(const JsonEventAdapter&) = delete;

  static bool readWholeStream(IByteStream* stream, std::string& document);

  bool deliver(const VariantRecord& value);
  bool enterContainer(std::size_t elements);
  bool countEvent();
  // The pending key as a string object for one handler call (the shared
  // empty string for none); giveBackKey ends the call.
  const IStringObject* takeKey();
  void giveBackKey();

  IParseHandler* handler_;
  std::size_t events_ = 0;
  int depth_ = 0;
  std::string pendingKey_;
  // The object keys travel in, while no handler keeps it; null until the
  // first key that needs one.
  StringObject* keyObject_ = nullptr;
};

}  // namespace QEL::Text
