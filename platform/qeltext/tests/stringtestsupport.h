// Small helpers shared by the text library tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "qel/text.h"

namespace QEL::Testing {

// Holds one reference to a library object and gives it back at scope end.
template <class T>
class Ref {
 public:
  explicit Ref(T* object = nullptr) : object_(object) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (object_ != nullptr) {
      object_->release();
    }
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_;
};

// A new private string object holding text.
inline Ref<IStringObject> makeString(std::u16string_view text) {
  IStringObject* object = QELGetEmptyString()->clone();
  object->assignChars(text.data(), static_cast<int>(text.size()));
  return Ref<IStringObject>(object);
}

inline std::u16string textOf(const IStringObject* object) {
  return {object->characters(), static_cast<size_t>(object->length())};
}

}  // namespace QEL::Testing
