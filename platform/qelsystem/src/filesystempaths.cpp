#include "filesystempaths.h"

#include <climits>
#include <vector>

#include "qel/text.h"

namespace QEL::FileSystemPaths {

namespace {

// Well above PATH_MAX: longer texts cannot name anything the system opens.
constexpr int kLongestPath = 1 << 16;
// A UTF-8 character takes up to four bytes; a text that ends this close to
// the end of the buffer may have been cut.
constexpr int kLongestCharacter = 4;

bool posixTextOf(const IUrlBase& url, std::string& path) {
  std::vector<char> buffer;
  for (int size = 512; size <= kLongestPath; size *= 2) {
    buffer.assign(size_t(size), '\0');
    if (!url.toPosixPath(buffer.data(), size)) {
      return false;
    }
    const std::string_view written(buffer.data());
    if (int(written.size()) < size - kLongestCharacter) {
      path.assign(written);
      return !path.empty();
    }
  }
  return false;
}

// toNativePath writes "\\host\" in front of the path of a Url with a host,
// so its start tells whether there is one. "localhost" names this machine.
bool hasRemoteHost(const IUrlBase& url) {
  constexpr std::u16string_view kLocalHost = u"\\\\localhost\\";
  char16_t start[kLocalHost.size() + 1] = {};
  url.toNativePath(start, int(kLocalHost.size() + 1));
  if (start[0] != u'\\' || start[1] != u'\\') {
    return false;
  }
  for (size_t i = 0; i < kLocalHost.size(); ++i) {
    char16_t c = start[i];
    if (c >= u'A' && c <= u'Z') {
      c = char16_t(c - u'A' + u'a');
    }
    if (c != kLocalHost[i]) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool localPathOf(const IUrlBase& url, std::string& path) {
  if (!url.isNativePath() || hasRemoteHost(url)) {
    return false;
  }
  std::string text;
  if (!posixTextOf(url, text) || text.front() != '/') {
    return false;
  }
  path.swap(text);
  return true;
}

bool pathTextOf(const IUrlBase& url, std::string& path) {
  return posixTextOf(url, path);
}

std::string_view lastNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string utf8Of(const IStringObject* text) {
  if (text == nullptr || text->length() <= 0 || text->length() > (INT_MAX - 1) / 3) {
    return {};
  }
  // Three bytes for each UTF-16 unit hold any text, a pair of units (four
  // bytes) included.
  std::string buffer(size_t(text->length()) * 3 + 1, '\0');
  const int written = text->writeBytes(kEncodingUtf8, buffer.data(), int(buffer.size()), 0);
  buffer.resize(written > 0 ? size_t(written) : 0);
  return buffer;
}

IStringObject* newStringObject(std::string_view utf8) {
  if (utf8.size() > size_t(INT_MAX)) {
    return nullptr;
  }
  IStringObject* object = QELGetEmptyString()->clone();
  if (object != nullptr) {
    object->assignBytes(kEncodingUtf8, utf8.data(), int(utf8.size()));
  }
  return object;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') {
      x = char(x - 'A' + 'a');
    }
    if (y >= 'A' && y <= 'Z') {
      y = char(y - 'A' + 'a');
    }
    if (x != y) {
      return false;
    }
  }
  return true;
}

}  // namespace QEL::FileSystemPaths
