// ValueFormat: the typed value formats ("int", "float", "percent", ...)
// that print a 32-bit float into a caller's character buffer and scan it
// back, and the process-wide registry of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/base/vector.h"

namespace QEL {

// The request of a typed format.
struct ValueText {
  void* context = nullptr;  // the caller's; formats never touch it
  char* text = nullptr;     // the caller's buffer: written by print, read by scan
  int32_t size = 0;         // of the buffer in bytes, terminator included
  float value = 0.0f;       // read by print, written by a successful scan
};
static_assert(sizeof(ValueText) == 24);
static_assert(offsetof(ValueText, text) == 8);
static_assert(offsetof(ValueText, size) == 16);
static_assert(offsetof(ValueText, value) == 20);

class ValueFormat {
 public:
  // The registered formats (not owned) and the formats the registry owns
  // and deletes at exit. Made on first use.
  struct Registry {
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry();

    Vector<Pointer> formats{5};
    Vector<Pointer> owned{5};
  };

  // name: a text that outlives the format.
  explicit ValueFormat(const char* formatName) : name(formatName) {}
  ValueFormat(const ValueFormat&) = delete;
  ValueFormat& operator=(const ValueFormat&) = delete;
  virtual ~ValueFormat() = default;  // 0

  // 1: writes the value's text into the buffer: at most size - 1
  // characters and a terminator; nothing without a buffer or with size 0
  // or less.
  virtual void print(ValueText& request) const = 0;
  // 2: reads the buffer's text (no buffer reads as empty); true stores the
  // value read, false leaves it.
  virtual bool scan(ValueText& request) const;

  const char* getName() const { return name; }

  static Registry& getList();
  // Registers the format without taking it over. A format that cannot be
  // added for want of memory is left out; answers whether it was added.
  static bool add(ValueFormat& format);
  // The first registered format whose name equals formatName exactly, or null.
  static const ValueFormat* find(const char* formatName);
  // Registers "int", "float", "percent", "percent.1", "percent.2",
  // "percentrange" and "leadingzero", in this order.
  static void registerBuiltins();
  // The percent format with 0 ("percent"), 1 ("percent.1") or 2
  // ("percent.2") decimals; other counts give the one with 0.
  static ValueFormat& getPercent(int decimals);

 private:
  const char* const name;
};

}  // namespace QEL
