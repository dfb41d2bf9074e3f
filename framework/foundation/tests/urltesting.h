// Helpers shared by the Url tests.
#pragma once

#include "testsupport/temporaryfolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"
#include "foundation/urls/url.h"
#include "qel/filesystem.h"

namespace QEL::UrlTesting {

inline String utf8(const char* text) { return String(text, kEncodingUtf8); }
// Asks for UTF-8 because the default encoding of fromString is ASCII, which can't hold other
// characters.
inline std::string textOf(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

inline std::string urlText(const IUrl& url, bool withParameters = true) {
  String text;
  url.getUrl(text, withParameters);
  return textOf(text);
}

inline std::string posixPath(const IUrl& url) {
  char buffer[512];
  url.toPosixPath(buffer, int(sizeof buffer));
  // Copied into the returned string before the local buffer goes away.
  return buffer;
}

// Makes names compare as on Windows for the test's life.
class CaseInsensitiveNames {
 public:
  // The setting belongs to the shared file system object. The destructor sets it to false whatever
  // it was before, so these scopes must not be nested.
  CaseInsensitiveNames() { QELGetFileSystem()->setCaseInsensitiveNames(true); }
  CaseInsensitiveNames(const CaseInsensitiveNames&) = delete;
  CaseInsensitiveNames& operator=(const CaseInsensitiveNames&) = delete;
  ~CaseInsensitiveNames() { QELGetFileSystem()->setCaseInsensitiveNames(false); }
};

// A fresh folder for one test, removed with all it holds.
class TemporaryFolder : public TestSupport::TemporaryFolder {
 public:
  TemporaryFolder() : TestSupport::TemporaryFolder("gearbay-url") {}

  Url url() const {
    Url folder;
    folder.fromPosixPath(path().c_str(), IUrlBase::kFolder);
    return folder;
  }
  void write(const std::string& name, const std::string& content = "x") const {
    // The temporary stream closes at the end of the statement, so the content is in the file when
    // write returns. Binary mode keeps line ends as given, and the default content makes the file
    // non-empty.
    std::ofstream(path() + "/" + name, std::ios::binary) << content;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path() + "/" + name); }
};

}  // namespace QEL::UrlTesting
