#include "virtualfilenames.h"

#include <vector>

#include "filesystempaths.h"

namespace QEL::VirtualFileNames {

namespace {

// Protocols and hosts are short words; anything longer names nothing here.
constexpr int kLongestPart = 1024;

bool readPart(bool (IUrlBase::*reader)(char*, int) const, const IUrlBase& url, std::string& text) {
  std::vector<char> buffer(kLongestPart, '\0');
  (url.*reader)(buffer.data(), kLongestPart);
  text.assign(buffer.data());
  return text.size() < size_t(kLongestPart - 4);
}

}  // namespace

bool read(const IUrlBase& url, Parts& parts) {
  parts = Parts{};
  if (!readPart(&IUrlBase::getProtocolText, url, parts.protocol) ||
      !readPart(&IUrlBase::getHostText, url, parts.host)) {
    return false;
  }
  std::string path;
  if (FileSystemPaths::pathTextOf(url, path)) {
    parts.name = path.front() == '/' ? path.substr(1) : path;
    return true;
  }
  // No POSIX text: an empty path (the root) or one that cannot be written
  // (a zero character, too long), which must not read as the root.
  char16_t start[2] = {};
  return !url.toNativePath(start, 2);
}

bool staysInside(std::string_view name) {
  if (name.empty()) {
    return true;
  }
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return false;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) {
      end = name.size();
    }
    const std::string_view step = name.substr(start, end - start);
    if (step.empty() || step == "." || step == "..") {
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::string folded(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = char(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace QEL::VirtualFileNames
