// Variant: the tagged value that carries message arguments, properties,
// attribute and parameter values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/text/string.h"
#include "qel/variantrecord.h"

namespace QEL {

// Holds an integer, a double, a string object or an object, and either owns
// one reference to the string or object or only borrows it (a borrowing
// variant must not outlive the owner). A Variant is its record: a Variant*
// passes wherever a VariantRecord* is expected.
class Variant : public VariantRecord {
 public:
  Variant() = default;
  Variant(const Variant& other) : VariantRecord() { assign(other); }
  ~Variant() { clear(); }

  Variant& operator=(const Variant& other) { return assign(other); }
  // Moving hands over the value and its reference; the source is left empty.
  Variant(Variant&& other) noexcept : VariantRecord() { takeFrom(other); }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      // Taken before the old value goes: other may live in what this holds.
      Variant taken(static_cast<Variant&&>(other));
      clear();
      takeFrom(taken);
    }
    return *this;
  }

  // Releases what it owns; empty afterwards.
  Variant& clear();
  // Takes the other's type and value; owns a reference of its own only when
  // the other owns one.
  Variant& assign(const Variant& other);
  // Makes a borrowing variant own its string or object.
  Variant& share();

  Variant& setInt(int64_t value);
  Variant& setFloat(double value);
  Variant& setBool(bool value);
  Variant& setString(const String& value, bool owning = true);
  // Holds made (not null), taking over the one reference it carries.
  Variant& takeString(IStringObject* made);
  Variant& setObject(IUnknown* value, bool owning = true);

  bool isOwning() const { return (type & kShared) != 0; }

  bool asBool() const;
  // out = the string of a string variant, else the empty string.
  String& toString(String& out) const;
  // out = the text form of any value ("[OBJECT]" for an object).
  bool toText(String& out) const;
  // A number when the whole text is one (an integer when it fits 64 bits),
  // else the text itself, owned.
  Variant& parse(const String& text);

  bool isEqual(const Variant& other) const;
  bool isGreater(const Variant& other) const;
  bool isLess(const Variant& other) const;

 private:
  void takeFrom(Variant& other) noexcept {
    type = other.type;
    intValue = other.intValue;
    other.type = kEmpty;
    other.intValue = 0;
  }
  // 1, 0 or -1.
  int order(const Variant& other) const;
};

static_assert(sizeof(Variant) == 16);

// The command line as counted Strings.
class StringArray {
 public:
  // {flag (0: 8-bit texts, otherwise 16-bit texts), count, count text pointers}
  struct ArgumentList {
    int32_t wide;
    int32_t count;
    const void* const* texts;
  };

  StringArray() = default;
  StringArray(const StringArray&) = delete;
  StringArray& operator=(const StringArray&) = delete;
  ~StringArray() { release(); }

  // out = one String per text of the list (8-bit texts read as 'ASCI').
  static void copy(StringArray& out, const ArgumentList& arguments);

  int count() const { return count_; }
  // The empty string for an index out of range.
  const String& at(int index) const;

 private:
  void release();

  int32_t count_ = 0;
  String* elements_ = nullptr;
};

static_assert(sizeof(StringArray::ArgumentList) == 16);
static_assert(offsetof(StringArray::ArgumentList, count) == 4);
static_assert(offsetof(StringArray::ArgumentList, texts) == 8);

}  // namespace QEL
