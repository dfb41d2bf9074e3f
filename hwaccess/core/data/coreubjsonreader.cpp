/*
 * Reads a UBJSON document by recursive descent and passes its values to a handler as events.
 * marker_ holds the current type byte: readMarker() fetches it, and readValue(), readObject() and
 * readArray() expect it to be loaded before they are called. A false result travels up through all
 * levels and ends the parse. Names and texts reach the handler as views into local buffers, which
 * are gone or reused after the call.
 */
#include "core/data/coreubjsonreader.h"

#include <algorithm>

#include "core/io/corebyteorderstream.h"
#include "core/io/corestream.h"

namespace {
bool isIntegerMarker(int marker) {
  return marker == 'i' || marker == 'U' || marker == 'I' || marker == 'l' || marker == 'L';
}
// Texts beyond this are refused; nothing the plug-in exchanges comes near.
constexpr int64_t kMaxTextLength = int64_t(1) << 30;
}  // namespace

CoreUbjsonReader::CoreUbjsonReader(CoreStream& stream, CoreDocumentHandler& handler, CoreParseErrorSink* errors)
    : stream_(stream), handler_(handler), errors_(errors) {}

void CoreUbjsonReader::report(const char* message) {
  if (!quiet_ && errors_) errors_->report(stream_.tell(), message);
}

// Skips no-op markers ('N'). The end of the stream gives 0, which matches no type or closing
// bracket, so the callers fail on it without a check of their own.
void CoreUbjsonReader::readMarker() {
  unsigned char byte;
  do {
    if (stream_.read(&byte, 1) != 1) {
      marker_ = 0;
      return;
    }
  } while (byte == 'N');
  marker_ = byte;
}

// Widens the payload to 64 bits with the marker's own signedness: the byte 0xFF is -1 after 'i'
// and 255 after 'U'. Bytes 01 00 after 'I' give 256.
bool CoreUbjsonReader::readIntegerPayload(int marker, int64_t& value) {
  CoreByteOrderStream numbers = CoreByteOrderStream::bigEndian(stream_);
  switch (marker) {
    case 'i': {
      int8_t v;
      if (!numbers.read(v)) return false;
      value = v;
      return true;
    }
    case 'U': {
      uint8_t v;
      if (!numbers.read(v)) return false;
      value = v;
      return true;
    }
    case 'I': {
      int16_t v;
      if (!numbers.read(v)) return false;
      value = v;
      return true;
    }
    case 'l': {
      int32_t v;
      if (!numbers.read(v)) return false;
      value = v;
      return true;
    }
    case 'L':
      return numbers.read(value);
    default:
      return false;
  }
}

// A length: an integer marker and its payload; negative lengths are refused.
bool CoreUbjsonReader::readLength(int64_t& length) {
  readMarker();
  if (!isIntegerMarker(marker_) || !readIntegerPayload(marker_, length)) return false;
  return length >= 0 && length <= kMaxTextLength;
}

// Reads in pieces, so a declared length is never reserved on trust.
bool CoreUbjsonReader::readBytes(CoreTextBuffer& text, int64_t count) {
  text.clear();
  char piece[4096];
  while (count > 0) {
    // With full reads, 10000 bytes arrive as 4096, 4096 and 1808. A shorter read only means
    // another round; zero or less is a failure.
    int32_t wanted = int32_t(std::min<int64_t>(count, sizeof piece));
    int32_t got = stream_.read(piece, wanted);
    if (got <= 0) return false;
    if (!text.append(piece, std::size_t(got))) return false;
    count -= got;
  }
  return true;
}

bool CoreUbjsonReader::countValue() {
  if (values_ >= kCoreMaxDocumentValues) {
    // Lifts the muting so that this message is reported whatever the caller was doing.
    quiet_ = false;
    report("Document holds too many values.");
    return false;
  }
  ++values_;
  return true;
}

bool CoreUbjsonReader::parse() {
  readMarker();
  if (marker_ == '{') return readObject({}, 0);
  if (marker_ == '[') return readArray({}, 0);
  report("Object or array expected.");
  return false;
}

bool CoreUbjsonReader::readObject(std::string_view key, int depth) {
  if (marker_ != '{') return false;
  // The root has depth 0, so kCoreMaxDocumentDepth containers may nest and the next one is refused
  // before the handler hears of it. The limit also bounds the recursion.
  if (depth >= kCoreMaxDocumentDepth) {
    report("Document nested too deeply.");
    return false;
  }
  if (!countValue()) return false;
  handler_.beginObject(key);
  quiet_ = true;
  // Each nesting level has its own buffer, because the key passed down is a view that must last
  // until the value, with its endObject() or endArray(), is done.
  CoreTextBuffer name;
  for (;;) {
    readMarker();
    if (marker_ == '}') break;
    // 'U' 3 "abc" and 'S' 'U' 3 "abc" therefore give the same name.
    if (marker_ == 'S') readMarker();  // names may carry the string marker
    int64_t length;
    // Anything that is no length, the end of input included, leaves the loop with marker_
    // different from '}', so the object is still closed for the handler but the result is false.
    if (!isIntegerMarker(marker_) || !readIntegerPayload(marker_, length)) break;
    if (length < 0 || length > kMaxTextLength) {
      quiet_ = false;
      report("Invalid string length.");
      return false;
    }
    if (!readBytes(name, length)) {
      quiet_ = false;
      report("String is shorter than expected.");
      return false;
    }
    // Loads the type byte that readValue() decides on.
    readMarker();
    quiet_ = false;
    if (!readValue(name.view(), depth + 1)) return false;
  }
  quiet_ = false;
  handler_.endObject(key);
  return marker_ == '}';
}

bool CoreUbjsonReader::readArray(std::string_view key, int depth) {
  if (marker_ != '[') return false;
  if (depth >= kCoreMaxDocumentDepth) {
    report("Document nested too deeply.");
    return false;
  }
  if (!countValue()) return false;
  handler_.beginArray(key);
  for (;;) {
    readMarker();
    if (marker_ == ']') break;
    if (!readValue({}, depth + 1)) {
      // The array is closed for the handler even when an element failed.
      handler_.endArray(key);
      return false;
    }
  }
  handler_.endArray(key);
  return true;
}

bool CoreUbjsonReader::readValue(std::string_view key, int depth) {
  // Containers count themselves, the document's root among them.
  if (marker_ != '[' && marker_ != '{' && !countValue()) return false;
  CoreByteOrderStream numbers = CoreByteOrderStream::bigEndian(stream_);
  switch (marker_) {
    case 'Z':
      handler_.null(key);
      return true;
    case 'T':
      handler_.boolean(key, true);
      return true;
    case 'F':
      handler_.boolean(key, false);
      return true;
    case 'i':
    case 'U':
    case 'I':
    case 'l':
    case 'L': {
      int64_t value;
      if (!readIntegerPayload(marker_, value)) {
        report("Number is shorter than expected.");
        return false;
      }
      handler_.integer(key, value);
      return true;
    }
    case 'd': {
      float value;
      if (!numbers.read(value)) {
        report("Number is shorter than expected.");
        return false;
      }
      // Widening to double is exact, so the handler needs only one kind of real.
      handler_.real(key, double(value));
      return true;
    }
    case 'D': {
      double value;
      if (!numbers.read(value)) {
        report("Number is shorter than expected.");
        return false;
      }
      handler_.real(key, value);
      return true;
    }
    case 'C': {
      char c;
      if (stream_.read(&c, 1) != 1) {
        report("String is shorter than expected.");
        return false;
      }
      // A single character is delivered as a text of length 1.
      handler_.string(key, std::string_view(&c, 1), 0);
      return true;
    }
    case 'S': {
      int64_t length;
      // This overwrites marker_ with the marker of the length.
      if (!readLength(length)) {
        report("Invalid string length.");
        return false;
      }
      CoreTextBuffer text;
      if (!readBytes(text, length)) {
        report("String is shorter than expected.");
        return false;
      }
      handler_.string(key, text.view(), 0);
      return true;
    }
    case '[':
      return readArray(key, depth);
    case '{':
      return readObject(key, depth);
    case 'H':
      report("High-precision number (H) not supported.");
      return false;
    // The container markers '$' and '#' also end here when they follow '[', so arrays with a
    // declared type or count are refused.
    default:
      report("Invalid Type.");
      return false;
  }
}
