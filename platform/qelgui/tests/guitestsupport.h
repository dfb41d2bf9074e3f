// Small helpers of the GUI library's tests: an observer that runs a
// function, messages by name, and a Url over a POSIX path.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qel/bytestream.h"
#include "qel/filesystem.h"
#include "qel/observer.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"
#include "qel/text.h"

namespace guitest {

using Log = std::vector<std::string>;

// Carries nothing but its id: getArgCount is 0 and getArg has only an empty record to give.
// postFunction makes these with new, and the base class counts the references.
class TestMessage final : public QEL::RefCountedObject<QEL::IMessage> {
 public:
  explicit TestMessage(std::string id) : id_(std::move(id)) {}
  const char* getID() const override { return id_.c_str(); }
  int getArgCount() const override { return 0; }
  // The result is a reference, so the record has to outlive the call; one static record serves all
  // messages and every index.
  const QEL::VariantRecord& getArg(int) const override {
    static const QEL::VariantRecord empty;
    return empty;
  }

 private:
  std::string id_;
};

// Meant to be owned by a scope, not by references: retain and release both answer 1 and delete
// nothing, so whoever declares the object decides how long it lives.
class LambdaObserver final : public QEL::IObserver {
 public:
  explicit LambdaObserver(std::function<void(QEL::IMessage*)> action) : action_(std::move(action)) {}
  // Members are destroyed after this body, so action_ still exists while the signal handler is
  // told to forget the observer.
  ~LambdaObserver() { QELGetSignalHandler()->forgetObserver(this); }
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  // The message is passed on without a retain, so an action that wants to keep it must take its
  // own reference. The subject is dropped.
  void notify(QEL::ISubject*, QEL::IMessage* message) override { action_(message); }

 private:
  std::function<void(QEL::IMessage*)> action_;
};

// The new message is not released here; its one reference goes along with the post. The id is
// copied into the message, so the caller's text may go away before the delay is over.
inline void postFunction(QEL::IObserver* target, const char* id, int delay) {
  QELGetSignalHandler()->post(target, new TestMessage(id), delay);
}

// A new string object (one reference) with the UTF-8 text.
inline QEL::IStringObject* makeText(const char* text) {
  QEL::IStringObject* object = QELGetEmptyString()->clone();
  object->assignBytes(QEL::kEncodingUtf8, text, -1);
  return object;
}

// A null object gives "<null>", so a failed comparison shows the difference between no string and
// an empty one.
inline std::string utf8(const QEL::IStringObject* text) {
  if (text == nullptr) {
    return "<null>";
  }
  // One UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes four for two
  // units), and one byte is left for the end: length 5 gives 16 bytes.
  std::string buffer(size_t(text->length()) * 3 + 1, '\0');
  const int written = text->writeBytes(QEL::kEncodingUtf8, buffer.data(), int(buffer.size()), 0);
  // Cuts the buffer to what was written; zero or a negative result gives an empty string.
  buffer.resize(size_t(written > 0 ? written : 0));
  return buffer;
}

// The Url operations the platform layers call, over a POSIX path.
class PathUrl final : public QEL::RefCountedObject<QEL::IUrlBase> {
 public:
  PathUrl(std::string path, int type) : path_(std::move(path)), type_(type) {}
  // The caller owns the new object. Whatever out pointed to before is overwritten, not released.
  void clone(QEL::IUrlBase*& out) const override { out = new PathUrl(path_, type_); }
  int getType() const override { return type_; }
  bool isNativePath() const override { return true; }
  bool toNativePath(char16_t* buffer, int size) const override {
    int at = 0;
    // Stops one short of size to leave room for the end, so size must be at least 1. With size 4,
    // "/tmp" becomes "/tm", and the result is still true.
    for (; at < size - 1 && at < int(path_.size()); ++at) {
      // Going through unsigned char keeps a byte from 0x80 up from being sign-extended: 0xC3
      // becomes 0x00C3, not 0xFFC3.
      buffer[at] = char16_t(static_cast<unsigned char>(path_[size_t(at)]));
    }
    buffer[at] = 0;
    return !path_.empty();
  }
  bool toPosixPath(char* buffer, int size) const override {
    std::snprintf(buffer, size_t(size), "%s", path_.c_str());
    return !path_.empty();
  }
  bool fromPosixPath(const char* utf8Path, int type) override {
    path_ = utf8Path != nullptr ? utf8Path : "";
    // The stored path is absolute after this: "a/b" becomes "/a/b", and null or empty becomes "/".
    // The constructor, in contrast, takes its path as it is.
    if (path_.empty() || path_[0] != '/') {
      path_.insert(0, "/");
    }
    if (type != kKeep) {
      type_ = type;
    }
    return true;
  }
  bool getProtocolText(char* buffer, int size) const override {
    std::snprintf(buffer, size_t(size), "file");
    return true;
  }
  bool getHostText(char* buffer, int size) const override {
    // The buffer gets a valid empty text even though the answer is false.
    std::snprintf(buffer, size_t(size), "%s", "");
    return false;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int type_;
};

// A read-only stream over a text, on the test's stack.
class TextStream final : public QEL::IByteStream {
 public:
  explicit TextStream(std::string text) : text_(std::move(text)) {}
  QEL::tresult queryInterface(const QEL::UID& requested, void** obj) override {
    if (requested == QEL::kIUnknownUID || requested == QEL::IByteStream::iid || requested == kAlternateUID) {
      *obj = static_cast<QEL::IByteStream*>(this);
      return QEL::kResultOk;
    }
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  // Gives what is left when count asks for more: with 10 bytes and position 8, a read of 5 returns
  // 2, and the next returns 0.
  int read(void* destination, int count) override {
    const int left = int(text_.size()) - position_;
    const int got = count < left ? count : left;
    // Also keeps a negative count from turning into a huge size_t.
    if (got > 0) {
      text_.copy(static_cast<char*>(destination), size_t(got), size_t(position_));
      position_ += got;
    }
    return got > 0 ? got : 0;
  }
  int write(const void*, int) override { return -1; }
  int tell() override { return position_; }
  bool isSeekable() override { return true; }
  // A target outside the text returns -1 and leaves the position alone; the end itself is allowed.
  // For 10 bytes, -3 from the end gives 7.
  int seek(int offset, int mode) override {
    const int base = mode == kSeekSet ? 0 : mode == kSeekCurrent ? position_ : int(text_.size());
    if (base + offset < 0 || base + offset > int(text_.size())) {
      return -1;
    }
    position_ = base + offset;
    return position_;
  }
  void* getData() override { return text_.data(); }
  int getLength() override { return int(text_.size()); }
  bool setLength(int) override { return false; }
  bool allocate(int) override { return false; }

 private:
  std::string text_;
  int position_ = 0;
};

// Replaces what the file held. A failed open is passed over silently, so it shows only when the
// content is looked at later.
inline void writeFile(const std::string& path, const std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
}

// A file that cannot be opened and an empty one both give an empty string.
inline std::string readFile(const std::string& path) {
  std::string content;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file != nullptr) {
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      // Appending by count keeps zero bytes in the content.
      content.append(buffer, got);
    }
    std::fclose(file);
  }
  return content;
}

}  // namespace guitest
