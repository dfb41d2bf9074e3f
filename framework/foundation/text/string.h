// String: a value reference to a string object of the text library.
#pragma once

#include <atomic>
#include <cstdint>

#include "qel/text.h"

namespace QEL {

class Variant;

// Copies share the object; a change works on a private clone whenever
// someone else still holds the object (copy-on-write), so a copy never sees
// another copy's change.
class String {
 public:
  String();
  String(const String& other);
  // Copies the 8-bit text in the encoding (null reads as "").
  explicit String(const char* text, uint32_t encoding = kEncodingAscii);
  // Holds the object with a reference of its own; null reads as "".
  explicit String(IStringObject* object);
  ~String();

  String& operator=(const String& other);

  // Takes over the caller's reference to a new object (null reads as "").
  static String takeOver(IStringObject* object);
  // The process-wide constant string of the text.
  static String constant(const char* text);

  // Replaces the text by the 8-bit text in the encoding; length -1 reads up
  // to the terminating zero. Null text clears.
  String& assign(const char* text, uint32_t encoding = kEncodingAscii, int length = -1);
  // Replaces the text by UTF-16 text; length -1 reads up to the terminating
  // zero. Null text clears.
  String& assign(const char16_t* text, int length = -1);
  String& clear();

  // Makes the object private to this string before a change; false when no
  // private copy could be made (the string is left as it was).
  bool makeWritable();

  bool isEmpty() const { return object_->isEmpty(); }
  int length() const { return object_->length(); }
  // Terminated UTF-16 text, valid until this string changes.
  const char16_t* characters() const { return characters_; }
  // The object itself, never null; no reference is handed out. Whoever gets
  // it may keep it, so the next change checks again who holds it.
  IStringObject* object() const {
    handOut();
    return object_;
  }

  // out = count characters from start; empty when the range holds none.
  String& substring(String& out, int start, int count) const;

  String& append(const String& other);
  String& append(const char16_t* characters, int count);
  // Appends format with %(1) replaced by the argument's text.
  String& appendVariant(const String& format, const Variant& argument);
  String& appendIntValue(int64_t value);
  // Upper-case hexadecimal.
  String& appendFormattedInt(int64_t value);
  // decimals -1 gives the natural form.
  String& appendFloatValue(double value, int decimals);

  // 1, 0 or -1.
  int compare(const String& other) const { return object_->compare(other.object_, 0); }
  bool operator==(const String& other) const { return object_->equals(other.object_); }

 private:
  struct TakeOver {};
  String(IStringObject* object, TakeOver);

  void refresh() { characters_ = object_->characters(); }
  // Clears private_ for a copy or a hand-out. Threads may copy one constant
  // string at the same time, so the flag is atomic and written only when set.
  void handOut() const {
    if (private_.load(std::memory_order_relaxed)) {
      private_.store(false, std::memory_order_relaxed);
    }
  }
  bool isPrivate() const { return private_.load(std::memory_order_relaxed); }
  void setPrivate(bool value) { private_.store(value, std::memory_order_relaxed); }

  IStringObject* object_;
  const char16_t* characters_;
  // This string made the object or saw itself its only holder, and has not
  // handed it out since: a change needs no look at the count. Every copy
  // and every hand-out clears it.
  mutable std::atomic<bool> private_{false};
};

}  // namespace QEL
