#include "stringobject.h"

#include <algorithm>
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

void StringObject::assignUtf8(std::string_view text) { decodeUtf8Into(text_, text); }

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
  uint32_t remaining = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) {
    delete this;
  }
  return remaining;
}

bool StringObject::isEmpty() const {
  return text_.empty();
}

int StringObject::length() const {
  return static_cast<int>(text_.size());
}

int StringObject::writeBytes(uint32_t encoding, char* buffer, int size, int /*flags*/) const {
  return encodeText(text_, encoding, buffer, size);
}

int StringObject::compare(const IStringObject* other, int /*flags*/) const {
  int order = std::u16string_view(text_).compare(textOf(other));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool StringObject::equals(const IStringObject* other) const {
  return std::u16string_view(text_) == textOf(other);
}

IStringObject* StringObject::substring(int start, int count) const {
  if (start < 0 || size_t(start) > text_.size()) {
    return nullptr;
  }
  size_t rest = text_.size() - size_t(start);
  size_t take = count < 0 ? rest : std::min(rest, size_t(count));
  return new StringObject(text_.substr(size_t(start), take));
}

IStringTokenizer* StringObject::split(const IStringObject* separator, int /*flags*/) const {
  return new StringTokenizer(text_, std::u16string(textOf(separator)));
}

IStringObject* StringObject::clone() const {
  return new StringObject(text_);
}

const char16_t* StringObject::characters() const {
  return text_.c_str();
}

// The source may lie inside this object's own text (a caller handing back
// characters() or itself), so it is always copied before the text changes.
void StringObject::assignChars(const char16_t* text, int length) {
  if (text == nullptr) {
    text_.clear();
    return;
  }
  size_t size = length < 0 ? terminatedLength(text) : size_t(length);
  std::u16string copy(text, size);
  text_.swap(copy);
}

void StringObject::assignBytes(uint32_t encoding, const char* text, int length) {
  text_ = decodeText(encoding, text, length);
}

void StringObject::appendChars(const char16_t* text, int count) {
  if (text == nullptr || count <= 0) {
    return;
  }
  // Only characters of our own text can move when it grows; others are
  // appended straight from where they are.
  const std::less<const char16_t*> before;
  const char16_t* own = text_.data();
  if (before(text, own) || !before(text, own + text_.size() + 1)) {
    text_.append(text, size_t(count));
    return;
  }
  std::u16string copy(text, size_t(count));
  text_ += copy;
}

void StringObject::append(const IStringObject* other) {
  std::u16string copy(textOf(other));
  text_ += copy;
}

void StringObject::insert(int index, const IStringObject* other) {
  std::u16string copy(textOf(other));
  size_t at = index < 0 ? 0 : std::min(size_t(index), text_.size());
  text_.insert(at, copy);
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IStringObject* QELCreateString(uint32_t encoding, const char* text, int length) {
  try {
    return new QEL::Text::StringObject(QEL::Text::decodeText(encoding, text, length));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
