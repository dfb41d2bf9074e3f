// Process-wide constant identifiers (message ids, attribute and settings
// keys, signal-group names, MIME types) and constant strings, made once before
// the program's entry point and compared by text.
#pragma once

#include <memory>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"

namespace QEL {

// The storage of one identifier. It is constant-initialised with its literal,
// so static initialisers of any translation unit read the right text whether
// they run before or after the table that defines it; define() then swaps in
// the text library's constant text of the literal.
//
// It is never destroyed, so exit handlers and static destructors may still
// read it. Nothing is released at exit: the identifier owns no buffer, and the
// library's constant texts are never freed.
class ConstantIdentifier {
 public:
  constexpr explicit ConstantIdentifier(const char* literal) : value_(literal) {}
  ConstantIdentifier(const ConstantIdentifier&) = delete;
  ConstantIdentifier& operator=(const ConstantIdentifier&) = delete;
  ~ConstantIdentifier() {}  // leaves value_ alive on purpose

  constexpr const MutableCString& value() const { return value_; }

  // Holds the text library's constant text of the literal from now on; keeps
  // the literal when the library has none to give.
  void define();

 private:
  union {
    MutableCString value_;
  };
};

// A String holding the text library's constant string of text, in static
// storage and never destroyed, so exit handlers and static destructors may
// still read it. The reference it holds needs no release: the library keeps
// its constant strings alive past every exit handler. Nothing of it is on
// the heap, so a plug-in that is unloaded leaves nothing behind.
class KeptConstantString {
 public:
  explicit KeptConstantString(const char* text) { std::construct_at(&value_, String::constant(text)); }
  KeptConstantString(const KeptConstantString&) = delete;
  KeptConstantString& operator=(const KeptConstantString&) = delete;
  ~KeptConstantString() {}  // leaves value_ alive on purpose

  const String& value() const { return value_; }

 private:
  union {
    String value_;
  };
};

// The same with a new private string object holding text as 'ASCI'. That
// object is the library's (whose copy of the framework made it) until the
// library ends: then the text library's constant string of the same text
// takes its place, so a later reader still reads the text, and an unloaded
// plug-in leaves no object behind.
class KeptPrivateString {
 public:
  explicit KeptPrivateString(const char* text) : text_(text) {
    std::construct_at(&value_, String(text, kEncodingAscii));
  }
  KeptPrivateString(const KeptPrivateString&) = delete;
  KeptPrivateString& operator=(const KeptPrivateString&) = delete;
  ~KeptPrivateString() { value_ = String::constant(text_); }  // value_ itself stays alive

  const String& value() const { return value_; }

 private:
  const char* text_;
  union {
    String value_;
  };
};

}  // namespace QEL
