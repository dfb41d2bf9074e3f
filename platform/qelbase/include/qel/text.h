// The text library (qeltext): heap, string objects, zero-terminated text
// buffers and the text formatter.
#pragma once

#include "qel/base.h"
#include "qel/variantrecord.h"

namespace QEL {

// Encoding tags of 8-bit text.
constexpr uint32_t kEncodingAscii = fourCC("ASCI");
constexpr uint32_t kEncodingUtf8 = fourCC("UTF8");
constexpr uint32_t kEncodingUtf16BE = fourCC("U16B");
constexpr uint32_t kEncodingUtf16LE = fourCC("U16L");
constexpr uint32_t kEncodingShiftJis = fourCC("SJIS");

class IStringObject;

// Walks the tokens of a split string.
class IStringTokenizer : public IUnknown {
 public:
  virtual bool done() = 0;                 // 3: no token left
  virtual IStringObject* nextToken() = 0;  // 4: new object with one reference, or null

 protected:
  ~IStringTokenizer() = default;
};

// A UTF-16 string object. Changes are copy-on-write by convention: a holder
// changes an object in place only when it is the only one holding it.
class IStringObject : public IUnknown {
 public:
  virtual bool isEmpty() const = 0;  // 3
  virtual int length() const = 0;    // 4: in UTF-16 units
  // 9: writes the text in the encoding into buffer (always terminated when
  // size > 0); answers the number of bytes written without the terminator.
  virtual int writeBytes(uint32_t encoding, char* buffer, int size, int flags) const = 0;
  virtual int compare(const IStringObject* other, int flags) const = 0;  // 11: 1, 0 or -1
  virtual bool equals(const IStringObject* other) const = 0;             // 13
  virtual IStringObject* substring(int start, int count) const = 0;      // 16: new object or null
  virtual IStringTokenizer* split(const IStringObject* separator, int flags) const = 0;  // 17
  virtual IStringObject* clone() const = 0;                                             // 18
  virtual const char16_t* characters() const = 0;                 // 21: terminated
  virtual void assignChars(const char16_t* text, int length) = 0;  // 24: -1 = up to the zero
  virtual void assignBytes(uint32_t encoding, const char* text, int length) = 0;  // 25
  virtual void appendChars(const char16_t* text, int count) = 0;                  // 27
  virtual void append(const IStringObject* other) = 0;                            // 28
  virtual void insert(int index, const IStringObject* other) = 0;                 // 31

 protected:
  ~IStringObject() = default;
};

// Number and placeholder formatting into a string object.
class ITextFormatter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2A761BE7, 0xB704, 0x4FDF, 0xBED0, 0x92EBC1CE40DE);

  // 4 and 6 read the number at the start of the text (after white space; an
  // optional sign) and ignore what follows it, so "2 MB" reads as 2. They
  // answer kResultOk, or kResultFailed with value untouched when no number
  // starts the text, it does not fit, or (doubles) it is not finite.
  virtual tresult readDouble(double& value) const = 0;  // 4
  virtual tresult readInt64(int64_t& value) const = 0;  // 6: decimal digits only
  virtual void appendInt(int64_t value, int width) = 0;          // 9: decimal, -1 = natural width
  virtual void appendHex(int64_t value, int width) = 0;          // 10: upper-case
  virtual void appendDouble(double value, int decimals) = 0;     // 11: -1 = natural form
  // 12: appends format with %(1), %(2) ... replaced by the arguments' text.
  virtual void appendFormatted(const IStringObject* format, const VariantRecord* args, int count) = 0;

 protected:
  ~ITextFormatter() = default;
};

// A growable zero-terminated 8-bit text buffer.
class IMutableCStringBuffer : public IUnknown {
 public:
  virtual bool resize(int length) = 0;             // 3: room for length characters and the zero
  virtual char* characters() = 0;                  // 4
  virtual IMutableCStringBuffer* clone() const = 0;  // 5: private copy, one reference

 protected:
  ~IMutableCStringBuffer() = default;
};

}  // namespace QEL

QEL_EXPORT void* core_malloc(size_t size);
QEL_EXPORT void core_free(void* block);
QEL_EXPORT void* core_realloc(void* block, size_t size);
QEL_EXPORT bool core_check_heap();

// The shared empty string; lives for the whole process, no reference is handed out.
QEL_EXPORT QEL::IStringObject* QELGetEmptyString();
// A new string object (one reference) holding the 8-bit text in the encoding;
// length -1 reads up to the terminating zero, null text gives "". Null
// without memory.
QEL_EXPORT QEL::IStringObject* QELCreateString(uint32_t encoding, const char* text, int length);
// The process-wide constant string of the text; the same object for the same
// text, alive until after every exit handler. No reference is handed out.
QEL_EXPORT QEL::IStringObject* QELGetConstantString(const char* text);
// The process-wide constant zero-terminated copy of the text.
QEL_EXPORT const char* QELGetConstantCString(const char* text);
// A new 8-bit text buffer holding a copy of text (null: empty), one reference.
QEL_EXPORT QEL::IMutableCStringBuffer* QELCreateMutableCString(const char* text);
