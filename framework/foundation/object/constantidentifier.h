// Process-wide constant identifiers (message ids, attribute and settings
// keys, signal-group names, MIME types) and constant strings, made once before
// the program's entry point and compared by text.
#pragma once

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

// A new String holding the text library's constant string of text, never
// destroyed; each table keeps the one it makes for a constant string. The
// reference it holds needs no release: the library keeps its constant
// strings alive past every exit handler.
const String& keepConstantString(const char* text);
// The same with a new private string object holding text as 'ASCI'.
const String& keepPrivateString(const char* text);

}  // namespace QEL
