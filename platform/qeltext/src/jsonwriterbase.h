// What the JSON and UBJSON writers share: the nesting checks that keep a
// document well-formed, and the stream output. Each event's bytes go to the
// stream at once in one piece; the formats only say what the bytes are.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qel/json.h"
#include "qel/refcountedobject.h"

namespace QEL::Text {

class JsonWriterBase : public RefCountedObject<IDocumentWriter> {
 public:
  // Answer false without writing when the calls would not make one
  // well-formed document (an end that matches no begin, a second top-level
  // value) or the value type has no form in the document. A stream that
  // fails makes this and every later call answer false.
  bool beginObject(const IStringObject* key, IUnknown* node) override;
  bool endObject(const IStringObject* key) override;
  bool beginArray(const IStringObject* key, IUnknown* queue) override;
  bool endArray(const IStringObject* key) override;
  bool value(const IStringObject* key, const VariantRecord& value) override;

 protected:
  enum class Container : unsigned char { Object, Array };

  // The stream is borrowed: it must outlive the writer.
  explicit JsonWriterBase(IByteStream* stream);

  // Everything an element writes before its own bytes (separators, layout,
  // the member name). keyUtf8 is the member name; only inside objects.
  virtual void appendElementStart(std::string& out, const std::string& keyUtf8) = 0;
  virtual void appendOpen(std::string& out, Container kind) = 0;
  // Called with the container still counted in depth().
  virtual void appendClose(std::string& out, Container kind) = 0;
  // False when the value's type has no form in the format.
  virtual bool appendScalar(std::string& out, const VariantRecord& value) = 0;

  // The open containers around the next element.
  std::size_t depth() const { return open_.size(); }
  bool insideObject() const { return !open_.empty() && open_.back().kind == Container::Object; }
  // Whether the innermost open container has no element yet.
  bool innermostIsEmpty() const { return !open_.empty() && open_.back().empty; }

  static std::string utf8Of(const IStringObject* text);

 private:
  struct Open {
    Container kind;
    bool empty;
  };

  bool canStartElement() const;
  bool begin(const IStringObject* key, Container kind);
  bool end(Container kind);
  void startElement(std::string& out, const IStringObject* key);
  bool emit(const std::string& bytes);
  void noteElementWritten();

  IByteStream* stream_;
  std::vector<Open> open_;
  bool documentComplete_ = false;
  bool failed_ = false;
};

}  // namespace QEL::Text
