/*
 * Checks each writer event against the stack of open containers, has the derived class append the
 * event's bytes to a string, and sends that string to the stream. The stack changes after a
 * successful emit, so a refused event leaves the writer as it was. Closing the outermost
 * container, or writing a value outside any container, completes the document, and further
 * elements are then refused.
 */
#include "jsonwriterbase.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "encodings.h"
#include "stringobject.h"

namespace QEL::Text {

JsonWriterBase::JsonWriterBase(IByteStream* stream) : stream_(stream) {}

bool JsonWriterBase::beginObject(const IStringObject* key, IUnknown* /*node*/) {
  return begin(key, Container::Object);
}

bool JsonWriterBase::endObject(const IStringObject* /*key*/) { return end(Container::Object); }

bool JsonWriterBase::beginArray(const IStringObject* key, IUnknown* /*queue*/) {
  return begin(key, Container::Array);
}

bool JsonWriterBase::endArray(const IStringObject* /*key*/) { return end(Container::Array); }

bool JsonWriterBase::value(const IStringObject* key, const VariantRecord& value) {
  if (!canStartElement()) {
    return false;
  }
  std::string out;
  startElement(out, key);
  // The separator and key sit in out until the scalar is known to have a form. If it has none they
  // are dropped with it, nothing reaches the stream, and the caller can go on with another value.
  if (!appendScalar(out, value) || !emit(out)) {
    return false;
  }
  noteElementWritten();
  return true;
}

bool JsonWriterBase::canStartElement() const { return !failed_ && !documentComplete_; }

bool JsonWriterBase::begin(const IStringObject* key, Container kind) {
  if (!canStartElement()) {
    return false;
  }
  std::string out;
  startElement(out, key);
  appendOpen(out, kind);
  if (!emit(out)) {
    return false;
  }
  // Marks the parent, so it must come before the push: afterwards back() is the new container,
  // which has to start out empty.
  if (!open_.empty()) {
    open_.back().empty = false;
  }
  open_.push_back({kind, true});
  return true;
}

bool JsonWriterBase::end(Container kind) {
  if (failed_ || open_.empty() || open_.back().kind != kind) {
    return false;
  }
  std::string out;
  appendClose(out, kind);
  if (!emit(out)) {
    return false;
  }
  open_.pop_back();
  documentComplete_ = open_.empty();
  return true;
}

void JsonWriterBase::startElement(std::string& out, const IStringObject* key) {
  appendElementStart(out, insideObject() ? utf8Of(key) : std::string());
}

void JsonWriterBase::noteElementWritten() {
  if (open_.empty()) {
    documentComplete_ = true;
  } else {
    open_.back().empty = false;
  }
}

bool JsonWriterBase::emit(const std::string& bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    int chunk = static_cast<int>(std::min<std::size_t>(left, INT_MAX));
    int written = stream_->write(next, chunk);
    // A short write is no failure; the loop goes on after the bytes taken. Zero is treated as one,
    // since repeating the call might never end.
    if (written <= 0 || written > chunk) {
      // The document is cut somewhere unknown; nothing later can mend it.
      failed_ = true;
      return false;
    }
    next += written;
    left -= std::size_t(written);
  }
  return true;
}

std::string JsonWriterBase::utf8Of(const IStringObject* text) {
  // Encoded in pieces so that the byte count always fits the encoder's int,
  // never splitting a surrogate pair between two pieces.
  constexpr std::size_t kPiece = 1 << 20;
  std::u16string_view rest = StringObject::textOf(text);
  std::string utf8;
  while (!rest.empty()) {
    std::size_t units = std::min(rest.size(), kPiece);
    // A piece ending in a high surrogate leaves it to the next piece, to be encoded with its
    // partner. units stays above zero, as only a full piece is shortened and kPiece is far larger
    // than 1.
    if (units < rest.size() && rest[units - 1] >= 0xD800 && rest[units - 1] <= 0xDBFF) {
      --units;
    }
    std::size_t used = utf8.size();
    // One UTF-16 unit needs at most 3 bytes of UTF-8; a surrogate pair takes 4 for two units. The
    // string is cut back to the written length afterwards.
    utf8.resize(used + units * 3 + 1);
    int written = encodeText(rest.substr(0, units), kEncodingUtf8, utf8.data() + used,
                             static_cast<int>(units * 3 + 1));
    utf8.resize(used + std::size_t(written));
    rest.remove_prefix(units);
  }
  return utf8;
}

}  // namespace QEL::Text
