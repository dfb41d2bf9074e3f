#include "core/data/corejsonwriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/data/coreutf8.h"
#include "core/io/corestream.h"

void CoreJsonWriter::put(std::string_view text) {
  while (!text.empty() && !failed_) {
    std::size_t room = sizeof buffer_ - std::size_t(fill_);
    std::size_t count = std::min(room, text.size());
    std::memcpy(buffer_ + fill_, text.data(), count);
    fill_ += int32_t(count);
    text.remove_prefix(count);
    if (fill_ == int32_t(sizeof buffer_)) flush();
  }
}

bool CoreJsonWriter::flush() {
  if (!failed_ && fill_ > 0 && stream_.write(buffer_, fill_) != fill_) failed_ = true;  // a short write stops the writer
  fill_ = 0;
  return !failed_;
}

void CoreJsonWriter::putEscaped(std::string_view text) {
  std::size_t plainStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Strict readers refuse a whole document for one byte that is no
      // UTF-8 (a Latin-1 text, a name cut short elsewhere): such bytes
      // become U+FFFD, whole characters pass as they are.
      CoreUtf8Step step = coreUtf8Step(text.substr(i));
      if (!step.valid) {
        put(text.substr(plainStart, i - plainStart));
        put(kCoreUtf8Replacement);
        plainStart = i + step.length;
      }
      i += step.length - 1;
      continue;
    }
    const char* escape = nullptr;
    char unicode[7];
    switch (c) {
      case '\b': escape = "\\b"; break;
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\f': escape = "\\f"; break;
      case '\r': escape = "\\r"; break;
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      default:
        if (c < 0x20) {
          // Other control characters would end the text for our reader
          // (NUL) or be refused by strict readers of our peers.
          static const char kHex[] = "0123456789abcdef";
          std::memcpy(unicode, "\\u00", 4);
          unicode[4] = kHex[c >> 4];
          unicode[5] = kHex[c & 15];
          unicode[6] = 0;
          escape = unicode;
        }
        break;
    }
    if (escape) {
      put(text.substr(plainStart, i - plainStart));
      put(escape);
      plainStart = i + 1;
    }
  }
  put(text.substr(plainStart));
}

void CoreJsonWriter::separator() {
  if (!first_) {
    put(",");
    if (!compact_) put("\r\n");
  }
  first_ = false;
}

void CoreJsonWriter::indent() {
  if (compact_) return;
  for (int32_t i = 0; i < depth_; ++i) put("\t");
}

// Inside an object every value has a name, even the empty one: leaving
// it out would write a document no reader accepts.
bool CoreJsonWriter::inObject() const { return !containers_.empty() && containers_.back(); }

void CoreJsonWriter::keyPart(std::string_view key, bool valueEmpty) {
  if (!inObject()) {
    if (!valueEmpty) indent();
    return;
  }
  indent();
  put("\"");
  putEscaped(key);
  put("\": ");
}

void CoreJsonWriter::begin(std::string_view key, char bracket) {
  separator();
  if (inObject()) {
    keyPart(key, false);
    if (!compact_) put("\r\n");
  }
  if (depth_ > 0) indent();
  put(std::string_view(&bracket, 1));
  if (!compact_) put("\r\n");
  containers_.push_back(bracket == '{');
  ++depth_;
  first_ = true;
}

void CoreJsonWriter::end(char bracket) {
  if (!containers_.empty()) containers_.pop_back();
  --depth_;
  if (!compact_) put("\r\n");
  indent();
  put(std::string_view(&bracket, 1));
  first_ = false;
}

void CoreJsonWriter::beginObject(std::string_view key) { begin(key, '{'); }
void CoreJsonWriter::endObject(std::string_view) { end('}'); }
void CoreJsonWriter::beginArray(std::string_view key) { begin(key, '['); }
void CoreJsonWriter::endArray(std::string_view) { end(']'); }

void CoreJsonWriter::string(std::string_view key, std::string_view text, uint32_t) {
  separator();
  keyPart(key, text.empty());
  put("\"");
  putEscaped(text);
  put("\"");
}

void CoreJsonWriter::boolean(std::string_view key, bool value) {
  separator();
  keyPart(key, false);
  put(value ? "true" : "false");
}

void CoreJsonWriter::real(std::string_view key, double value) {
  separator();
  keyPart(key, false);
  if (!std::isfinite(value)) {
    // JSON has no text for them; null is what every reader accepts.
    put("null");
    return;
  }
  // Formatting without the C library keeps the decimal point a point
  // whatever locale the process runs in.
  char text[400];
  std::to_chars_result result;
  if (value == std::trunc(value))
    result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  else
    result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 50);
  put(std::string_view(text, std::size_t(result.ptr - text)));
}

void CoreJsonWriter::integer(std::string_view key, int64_t value) {
  separator();
  keyPart(key, false);
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  put(std::string_view(text, std::size_t(result.ptr - text)));
}

void CoreJsonWriter::null(std::string_view key) {
  separator();
  keyPart(key, false);
  put("null");
}
