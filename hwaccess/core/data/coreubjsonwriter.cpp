/*
 * Turns document events into UBJSON bytes that go straight to the stream. A value event writes the
 * member name if one is due, then a marker, then any payload, big-endian. The stack in containers_
 * tells whether the innermost open container is an object, so begin and end events must come in
 * matching pairs. A failed write doesn't stop later events: it only clears ok_, which then stays
 * false.
 */
#include "core/data/coreubjsonwriter.h"

#include "core/io/corebyteorderstream.h"
#include "core/io/corestream.h"

void CoreUbjsonWriter::putBytes(const void* data, std::size_t count) {
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    // The stream counts in int32_t, so a larger block goes out in pieces that fit this type.
    int32_t piece = int32_t(std::min<std::size_t>(count, 0x40000000));
    if (stream_.write(bytes, piece) != piece) {
      ok_ = false;
      return;
    }
    bytes += piece;
    count -= std::size_t(piece);
  }
}

void CoreUbjsonWriter::putMarker(char marker) { putBytes(&marker, 1); }

void CoreUbjsonWriter::putLength(std::size_t length) {
  CoreByteOrderStream numbers = CoreByteOrderStream::bigEndian(stream_);
  if (length <= 127) {
    putMarker('i');
    // The write stands left of && so that it runs even when ok_ is already false.
    ok_ = numbers.write(int8_t(length)) && ok_;
  } else if (length <= 255) {
    putMarker('U');
    ok_ = numbers.write(uint8_t(length)) && ok_;
  } else if (length <= 32767) {
    putMarker('I');
    ok_ = numbers.write(int16_t(length)) && ok_;
  } else {
    putMarker('l');
    ok_ = numbers.write(int32_t(length)) && ok_;
  }
}

// Inside an object every value has a name, even the empty one; without it
// the reader would take the value's marker for the name's length.
void CoreUbjsonWriter::putName(std::string_view key) {
  if (containers_.empty() || !containers_.back()) return;
  putLength(key.size());
  putBytes(key.data(), key.size());
}

void CoreUbjsonWriter::beginObject(std::string_view key) {
  // The name depends on the enclosing container, so it must be written before the push: pushed
  // first, a top-level object would get a name.
  putName(key);
  putMarker('{');
  containers_.push_back(true);
}
void CoreUbjsonWriter::endObject(std::string_view) {
  if (!containers_.empty()) containers_.pop_back();
  putMarker('}');
}
void CoreUbjsonWriter::beginArray(std::string_view key) {
  putName(key);
  putMarker('[');
  containers_.push_back(false);
}
void CoreUbjsonWriter::endArray(std::string_view) {
  if (!containers_.empty()) containers_.pop_back();
  putMarker(']');
}

void CoreUbjsonWriter::integer(std::string_view key, int64_t value) {
  putName(key);
  CoreByteOrderStream numbers = CoreByteOrderStream::bigEndian(stream_);
  bool written;
  // The first range that fits decides: 5 becomes 'i', 200 becomes 'U', and -200 and 300 become
  // 'I'.
  if (value >= -128 && value <= 127) {
    putMarker('i');
    written = numbers.write(int8_t(value));
  } else if (value >= 128 && value <= 255) {
    putMarker('U');
    written = numbers.write(uint8_t(value));
  } else if (value >= -32768 && value <= 32767) {
    putMarker('I');
    written = numbers.write(int16_t(value));
  } else if (value >= -2147483647 && value <= 2147483647) {
    putMarker('l');
    written = numbers.write(int32_t(value));
  } else {
    putMarker('L');
    written = numbers.write(value);
  }
  ok_ = written && ok_;
}

void CoreUbjsonWriter::real(std::string_view key, double value) {
  putName(key);
  CoreByteOrderStream numbers = CoreByteOrderStream::bigEndian(stream_);
  if (doublePrecision_) {
    putMarker('D');
    ok_ = numbers.write(value) && ok_;
  } else {
    putMarker('d');
    ok_ = numbers.write(float(value)) && ok_;
  }
}

void CoreUbjsonWriter::string(std::string_view key, std::string_view text, uint32_t) {
  putName(key);
  putMarker('S');
  // A text has its own marker before the length: "abc" goes out as S, i, 3, a, b, c.
  putLength(text.size());
  putBytes(text.data(), text.size());
}

void CoreUbjsonWriter::boolean(std::string_view key, bool value) {
  putName(key);
  putMarker(value ? 'T' : 'F');
}

void CoreUbjsonWriter::null(std::string_view key) {
  putName(key);
  putMarker('Z');
}
