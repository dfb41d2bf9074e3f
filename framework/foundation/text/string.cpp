#include "foundation/text/string.h"

#include "foundation/text/variant.h"

namespace QEL {

namespace {

IStringObject* retained(IStringObject* object) {
  if (object == nullptr) {
    object = QELGetEmptyString();
  }
  object->retain();
  return object;
}

// The formatter is asked for on every call so the string object may hand out
// a fresh one after it was cloned.
template <class Operation>
void withFormatter(IStringObject* object, Operation operation) {
  ITextFormatter* formatter = nullptr;
  if (queryInterfaceOf(object, &formatter) == kResultOk && formatter != nullptr) {
    operation(formatter);
    formatter->release();
  }
}

}  // namespace

String::String() : object_(retained(nullptr)), characters_(object_->characters()) {}

String::String(const String& other) : object_(retained(other.object_)), characters_(other.characters_) {
  other.handOut();
}

// Made straight from the text: no shared empty string to look at and clone first.
String::String(const char* text, uint32_t encoding)
    : object_(text != nullptr ? QELCreateString(encoding, text, -1) : nullptr) {
  setPrivate(object_ != nullptr);
  if (object_ == nullptr) {
    object_ = retained(nullptr);
  }
  refresh();
}

String::String(IStringObject* object) : object_(retained(object)), characters_(object_->characters()) {}

String::String(IStringObject* object, TakeOver)
    : object_(object != nullptr ? object : retained(nullptr)), characters_(object_->characters()) {}

String::~String() { object_->release(); }

String& String::operator=(const String& other) {
  // Retain before release so that assigning a string to itself keeps its object.
  IStringObject* object = retained(other.object_);
  object_->release();
  object_ = object;
  setPrivate(false);
  other.handOut();
  refresh();
  return *this;
}

String String::takeOver(IStringObject* object) { return String(object, TakeOver{}); }

String String::constant(const char* text) {
  return String(QELGetConstantString(text != nullptr ? text : ""));
}

String& String::assign(const char* text, uint32_t encoding, int length) {
  if (text == nullptr) {
    return clear();
  }
  const bool wasPrivate = isPrivate();
  if (!wasPrivate && object_->retain() != 2) {
    // Shared: a new object takes the text instead of a clone of the old one.
    object_->release();
    IStringObject* made = QELCreateString(encoding, text, length);
    if (made != nullptr) {
      object_->release();
      object_ = made;
      setPrivate(true);
      refresh();
    }
    return *this;
  }
  if (!wasPrivate) {
    object_->release();
    setPrivate(true);
  }
  object_->assignBytes(encoding, text, length);
  refresh();
  return *this;
}

String& String::assign(const char16_t* text, int length) {
  if (text == nullptr) {
    return clear();
  }
  if (makeWritable()) {
    object_->assignChars(text, length);
    refresh();
  }
  return *this;
}

String& String::clear() {
  IStringObject* empty = retained(nullptr);
  object_->release();
  object_ = empty;
  setPrivate(false);
  refresh();
  return *this;
}

bool String::makeWritable() {
  if (isPrivate()) {
    return true;
  }
  // The count seen right after our own retain is 2 only when nobody else
  // holds the object; the shared empty and constant strings report a huge
  // count, so they are always cloned.
  IStringObject* current = object_;
  if (current->retain() != 2) {
    IStringObject* copy = current->clone();
    if (copy == nullptr) {
      current->release();
      return false;
    }
    current->release();
    object_ = copy;
  }
  current->release();
  setPrivate(true);
  refresh();
  return true;
}

String& String::substring(String& out, int start, int count) const {
  out = takeOver(object_->substring(start, count));
  return out;
}

String& String::append(const String& other) {
  if (isEmpty()) {
    return *this = other;
  }
  // Holding the other's object keeps it apart from ours while we change, so
  // appending a string to itself works on a copy instead of on its own source.
  String source(other);
  if (makeWritable()) {
    object_->append(source.object_);
    refresh();
  }
  return *this;
}

String& String::append(const char16_t* characters, int count) {
  if (characters == nullptr || count <= 0) {
    return *this;
  }
  if (makeWritable()) {
    object_->appendChars(characters, count);
    refresh();
  }
  return *this;
}

String& String::appendVariant(const String& format, const Variant& argument) {
  String source(format);
  if (makeWritable()) {
    withFormatter(object_, [&](ITextFormatter* formatter) {
      formatter->appendFormatted(source.object_, &argument, 1);
    });
    refresh();
  }
  return *this;
}

String& String::appendIntValue(int64_t value) {
  if (makeWritable()) {
    withFormatter(object_, [&](ITextFormatter* formatter) { formatter->appendInt(value, -1); });
    refresh();
  }
  return *this;
}

String& String::appendFormattedInt(int64_t value) {
  if (makeWritable()) {
    withFormatter(object_, [&](ITextFormatter* formatter) { formatter->appendHex(value, -1); });
    refresh();
  }
  return *this;
}

String& String::appendFloatValue(double value, int decimals) {
  if (makeWritable()) {
    withFormatter(object_, [&](ITextFormatter* formatter) { formatter->appendDouble(value, decimals); });
    refresh();
  }
  return *this;
}

}  // namespace QEL
