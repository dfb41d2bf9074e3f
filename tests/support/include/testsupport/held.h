// Holds the one reference of a test's object and gives it back at scope end.
#pragma once

namespace TestSupport {

template <class T>
struct Held {
  T* object;
  explicit Held(T* created) : object(created) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (object != nullptr) {
      object->release();
    }
  }
  T* operator->() const { return object; }
  T& operator*() const { return *object; }
  T* get() const { return object; }
};

}  // namespace TestSupport
