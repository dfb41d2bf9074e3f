/*
 * Keeps a UTF-16 text in one of two places: right behind the object in its own heap block, or in a
 * separate growable string. The factories build the block form with a single allocation, and
 * readers use whichever place is current. The first change goes through text(), which moves the
 * characters to the growable string for good. Other strings are read through textOf, using just
 * their interface, and a source that may overlap the own text is copied before that text is
 * altered.
 */
#include "stringobject.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>

#include "encodings.h"
#include "stringtokenizer.h"

namespace QEL::Text {
namespace {

size_t terminatedLength(const char16_t* text) {
  return std::char_traits<char16_t>::length(text);
}

}  // namespace

StringObject::StringObject(std::u16string text, Lifetime lifetime)
    : text_(std::move(text)), immortal_(lifetime == Lifetime::Immortal) {}

StringObject::StringObject(InBlock, char16_t* characters) : blockText_(characters), immortal_(false) {}

namespace {

// Room for the object and units + 1 characters behind it; the characters
// start right after the object, whose size keeps them aligned.
static_assert(sizeof(StringObject) % alignof(char16_t) == 0);

void* blockFor(size_t units) {
  // Dividing the limit instead of multiplying units keeps the check itself from overflowing; the 1
  // taken off leaves room for the terminator.
  if (units > (SIZE_MAX - sizeof(StringObject)) / sizeof(char16_t) - 1) {
    throw std::bad_alloc();
  }
  void* block = core_malloc(sizeof(StringObject) + (units + 1) * sizeof(char16_t));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}

char16_t* charactersIn(void* block) {
  return reinterpret_cast<char16_t*>(static_cast<char*>(block) + sizeof(StringObject));
}

}  // namespace

StringObject* StringObject::make(std::u16string_view text) {
  void* block = blockFor(text.size());
  char16_t* characters = charactersIn(block);
  std::char_traits<char16_t>::copy(characters, text.data(), text.size());
  characters[text.size()] = 0;
  auto* object = ::new (block) StringObject(InBlock{}, characters);
  // The constructor gets only the pointer, so the size must be set before the object is handed
  // out; until then view() reads an empty text.
  object->blockSize_ = text.size();
  return object;
}

StringObject* StringObject::makeDecoded(uint32_t encoding, const char* text, int length) {
  const size_t size = byteLength(encoding, text, length);
  // The block is sized for the largest possible result, since the real count is known only after
  // decoding; surplus room stays unused behind the terminator.
  void* block = blockFor(decodedUnitsBound(encoding, size));
  char16_t* characters = charactersIn(block);
  const size_t units = decodeTextTo(encoding, text, size, characters);
  characters[units] = 0;
  auto* object = ::new (block) StringObject(InBlock{}, characters);
  object->blockSize_ = units;
  return object;
}

std::u16string& StringObject::text() {
  if (blockText_ != nullptr) {
    // The copy comes before the pointer is cleared, so if assign throws, the object still reads
    // its block text.
    text_.assign(blockText_, blockSize_);
    blockText_ = nullptr;
    blockSize_ = 0;
  }
  return text_;
}

// The source may be this object's own text (an object appended to itself,
// a formatted argument that is this object), so it is copied when it lies there.
void StringObject::appendText(std::u16string_view source) {
  std::u16string& own = text();
  // std::less orders pointers into unrelated arrays, which a plain < does not guarantee. The + 1
  // below counts the terminator's place as own text.
  const std::less<const char16_t*> before;
  if (before(source.data(), own.data()) || !before(source.data(), own.data() + own.size() + 1)) {
    own.append(source);
    return;
  }
  std::u16string copy(source);
  own += copy;
}

std::u16string_view StringObject::textOf(const IStringObject* object) {
  if (object == nullptr) {
    return {};
  }
  int size = object->length();
  const char16_t* chars = object->characters();
  if (chars == nullptr || size <= 0) {
    return {};
  }
  return {chars, size_t(size)};
}

void StringObject::assignUtf8(std::string_view text) { decodeUtf8Into(this->text(), text); }

tresult StringObject::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kResultFailed;
  }
  if (requested == kIUnknownUID) {
    retain();
    *obj = static_cast<IUnknown*>(static_cast<IStringObject*>(this));
    return kResultOk;
  }
  if (requested == ITextFormatter::iid) {
    retain();
    *obj = static_cast<ITextFormatter*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32_t StringObject::retain() {
  if (immortal_) {
    return kImmortalCount;
  }
  return count_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t StringObject::release() {
  if (immortal_) {
    return kImmortalCount;
  }
  // The release half publishes this thread's writes, and the acquire half lets the last holder see
  // them all before the destructor runs.
  uint32_t remaining = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) {
    delete this;
  }
  return remaining;
}

bool StringObject::isEmpty() const {
  return view().empty();
}

int StringObject::length() const {
  return static_cast<int>(view().size());
}

int StringObject::writeBytes(uint32_t encoding, char* buffer, int size, int /*flags*/) const {
  return encodeText(view(), encoding, buffer, size);
}

int StringObject::compare(const IStringObject* other, int /*flags*/) const {
  // Compares code unit by code unit, without locale or case rules: "Z" (0x5A) sorts before "a"
  // (0x61), and a prefix before the longer text.
  int order = view().compare(textOf(other));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool StringObject::equals(const IStringObject* other) const {
  return view() == textOf(other);
}

IStringObject* StringObject::substring(int start, int count) const {
  const std::u16string_view text = view();
  // For "hello", start 3 with count 10 gives "lo", start 5 gives an empty object and start 6 gives
  // null; a negative count takes everything to the end.
  if (start < 0 || size_t(start) > text.size()) {
    return nullptr;
  }
  size_t rest = text.size() - size_t(start);
  size_t take = count < 0 ? rest : std::min(rest, size_t(count));
  return make(text.substr(size_t(start), take));
}

IStringTokenizer* StringObject::split(const IStringObject* separator, int /*flags*/) const {
  return new StringTokenizer(std::u16string(view()), std::u16string(textOf(separator)));
}

IStringObject* StringObject::clone() const {
  return make(view());
}

const char16_t* StringObject::characters() const {
  // A later change leaves this pointer on the old block characters or, once text_ is in use, may
  // invalidate it, so callers must fetch it anew.
  return blockText_ != nullptr ? blockText_ : text_.c_str();
}

// The source may lie inside this object's own text (a caller handing back
// characters() or itself), so it is always copied before the text changes.
void StringObject::assignChars(const char16_t* text, int length) {
  if (text == nullptr) {
    this->text().clear();
    return;
  }
  size_t size = length < 0 ? terminatedLength(text) : size_t(length);
  std::u16string copy(text, size);
  this->text().swap(copy);
}

void StringObject::assignBytes(uint32_t encoding, const char* text, int length) {
  this->text() = decodeText(encoding, text, length);
}

void StringObject::appendChars(const char16_t* text, int count) {
  if (text == nullptr || count <= 0) {
    return;
  }
  if (count == 1) {
    // The character is read before the text may grow: its place never matters.
    const char16_t character = *text;
    this->text().push_back(character);
    return;
  }
  appendText(std::u16string_view(text, size_t(count)));
}

void StringObject::append(const IStringObject* other) {
  appendText(textOf(other));
}

void StringObject::insert(int index, const IStringObject* other) {
  std::u16string copy(textOf(other));
  std::u16string& own = text();
  // Positions out of range are clamped: in "abc", index 10 inserts at 3, the end, and index -4 at
  // 0.
  size_t at = index < 0 ? 0 : std::min(size_t(index), own.size());
  own.insert(at, copy);
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IStringObject* QELCreateString(uint32_t encoding, const char* text, int length) {
  try {
    return QEL::Text::StringObject::makeDecoded(encoding, text, length);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
