// Stand-ins for the framework side of the file services: a Url that is only
// a POSIX path, a temporary folder and string objects.
#pragma once

#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qel/filesystem.h"
#include "qel/refcountedobject.h"
#include "qel/text.h"

namespace testfakes {

struct PathUrlOptions {
  bool native = true;    // a "file" Url
  std::u16string host;  // a server's file
  std::string protocol;  // of a Url that is not native
  std::string hostText;  // the host as getHostText answers it
};

// The Url operations that the system library calls, over a POSIX path.
// Clones share the live clone count so tests can see that every clone was
// released.
class PathUrl final : public QEL::RefCountedObject<QEL::IUrlBase> {
 public:
  using Options = PathUrlOptions;

  static PathUrl* create(std::string path, int type = kFile, Options options = Options(), int* liveClones = nullptr) {
    return new PathUrl(std::move(path), type, std::move(options), liveClones);
  }

  void clone(QEL::IUrlBase*& out) const override {
    if (liveClones_ != nullptr) {
      ++*liveClones_;
    }
    out = new PathUrl(path_, type_, options_, liveClones_, true);
  }
  int getType() const override { return type_; }
  bool isNativePath() const override { return options_.native; }
  bool toNativePath(char16_t* buffer, int size) const override {
    std::u16string text;
    if (!options_.host.empty()) {
      text = u"\\\\" + options_.host + u"\\";
    }
    for (char c : path_) {
      text += c == '/' ? u'\\' : char16_t(static_cast<unsigned char>(c));
    }
    const size_t count = std::min(text.size(), size_t(size - 1));
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
    return !path_.empty();
  }
  bool toPosixPath(char* buffer, int size) const override {
    std::snprintf(buffer, size_t(size), "%s", path_.c_str());
    return !path_.empty();
  }
  bool fromPosixPath(const char* utf8, int type) override {
    path_ = utf8 != nullptr ? utf8 : "";
    if (type != kKeep) {
      type_ = type;
    }
    ++changes_;
    return true;
  }

  bool getProtocolText(char* buffer, int size) const override {
    const std::string protocol = options_.native ? "file" : options_.protocol;
    std::snprintf(buffer, size_t(size), "%s", protocol.c_str());
    return !protocol.empty();
  }
  bool getHostText(char* buffer, int size) const override {
    std::string host = options_.hostText;
    if (host.empty()) {
      for (char16_t c : options_.host) {
        host += char(c);
      }
    }
    std::snprintf(buffer, size_t(size), "%s", host.c_str());
    return !host.empty();
  }
  const std::string& path() const { return path_; }
  int changes() const { return changes_; }

 private:
  PathUrl(std::string path, int type, Options options, int* liveClones, bool isClone = false)
      : path_(std::move(path)), type_(type), options_(std::move(options)), liveClones_(liveClones),
        isClone_(isClone) {}
  ~PathUrl() override {
    if (isClone_ && liveClones_ != nullptr) {
      --*liveClones_;
    }
  }

  std::string path_;
  int type_;
  Options options_;
  int* liveClones_;
  bool isClone_;
  int changes_ = 0;
};

using TestSupport::Held;

inline Held<PathUrl> url(const std::string& path, int type = QEL::IUrlBase::kFile) {
  return Held<PathUrl>(PathUrl::create(path, type));
}

// A fresh folder for one test, removed with all it holds.
class TemporaryFolder : public TestSupport::TemporaryFolder {
 public:
  TemporaryFolder() : TestSupport::TemporaryFolder("gearbay-fs") {}
};

inline void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A new string object of the UTF-8 text.
inline Held<QEL::IStringObject> text(const char* utf8) {
  QEL::IStringObject* object = QELGetEmptyString()->clone();
  object->assignBytes(QEL::kEncodingUtf8, utf8, -1);
  return Held<QEL::IStringObject>(object);
}

inline std::string utf8Of(QEL::IStringObject* object) {
  char buffer[1024] = {};
  if (object != nullptr) {
    object->writeBytes(QEL::kEncodingUtf8, buffer, int(sizeof buffer), 0);
  }
  return buffer;
}

}  // namespace testfakes
