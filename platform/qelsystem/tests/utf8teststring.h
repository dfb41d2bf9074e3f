// A string object for tests of services that only ask a string for its
// length and its UTF-8 bytes; retain and release only count, so a test can
// check the references a service keeps.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "qel/text.h"

namespace testfakes {

class Utf8TestString final : public QEL::IStringObject {
 public:
  // For ASCII text, whose UTF-16 length is its byte count.
  explicit Utf8TestString(const std::string& utf8) : Utf8TestString(utf8, static_cast<int>(utf8.size())) {}
  Utf8TestString(std::string utf8, int utf16Length) : utf8_(std::move(utf8)), length_(utf16Length) {}

  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++count; }
  uint32_t release() override { return --count; }
  bool isEmpty() const override { return length_ == 0; }
  int length() const override { return length_; }
  int writeBytes(uint32_t encoding, char* buffer, int size, int) const override {
    if (encoding != QEL::kEncodingUtf8 || size <= 0) {
      return 0;
    }
    const int written = std::min(static_cast<int>(utf8_.size()), size - 1);
    std::memcpy(buffer, utf8_.data(), static_cast<size_t>(written));
    buffer[written] = '\0';
    return written;
  }
  int compare(const IStringObject*, int) const override { return 0; }
  bool equals(const IStringObject*) const override { return false; }
  IStringObject* substring(int, int) const override { return nullptr; }
  QEL::IStringTokenizer* split(const IStringObject*, int) const override { return nullptr; }
  IStringObject* clone() const override { return nullptr; }
  const char16_t* characters() const override { return u""; }
  void assignChars(const char16_t*, int) override {}
  void assignBytes(uint32_t, const char*, int) override {}
  void appendChars(const char16_t*, int) override {}
  void append(const IStringObject*) override {}
  void insert(int, const IStringObject*) override {}

  uint32_t count = 1;

 private:
  std::string utf8_;
  int length_;
};

}  // namespace testfakes
