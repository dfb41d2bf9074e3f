#include "instancechannel.h"

#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace QEL::InstanceChannel {

namespace {

std::mutex folderMutex;
std::string folderOverride;

void putWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(char(uint8_t(value >> (8 * i))));
  }
}

bool takeWord(const std::string& in, size_t& at, uint32_t& value) {
  if (in.size() - at < 4) {
    return false;
  }
  value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= uint32_t(uint8_t(in[at + size_t(i)])) << (8 * i);
  }
  at += 4;
  return true;
}

std::string folder() {
  std::lock_guard lock(folderMutex);
  if (!folderOverride.empty()) {
    return folderOverride;
  }
  // The runtime folder belongs to the user alone; the temporary folder is
  // shared, so the user id goes into the names there.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    return runtime;
  }
  const char* temporary = std::getenv("TMPDIR");
  return temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
}

std::string basePath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return {};
  }
  return folder() + "/" + name + "-" + std::to_string(getuid());
}

}  // namespace

std::string encode(const InstanceArguments& arguments) {
  std::string out;
  putWord(out, kMagic);
  putWord(out, uint32_t(arguments.mode));
  putWord(out, uint32_t(arguments.arguments.size()));
  for (const std::string& argument : arguments.arguments) {
    putWord(out, uint32_t(argument.size()));
    out += argument;
  }
  return out;
}

bool decode(const std::string& bytes, InstanceArguments& arguments) {
  size_t at = 0;
  uint32_t magic, mode, count;
  if (bytes.size() > kMaxBytes || !takeWord(bytes, at, magic) || magic != kMagic || !takeWord(bytes, at, mode) ||
      !takeWord(bytes, at, count) || count > kMaxArguments) {
    return false;
  }
  InstanceArguments decoded;
  decoded.mode = int32_t(mode);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length;
    if (!takeWord(bytes, at, length) || bytes.size() - at < length) {
      return false;
    }
    decoded.arguments.push_back(bytes.substr(at, length));
    at += length;
  }
  if (at != bytes.size()) {
    return false;
  }
  arguments = std::move(decoded);
  return true;
}

std::string lockPath(const std::string& name) {
  std::string base = basePath(name);
  return base.empty() ? base : base + ".lock";
}

std::string socketPath(const std::string& name) {
  std::string base = basePath(name);
  if (base.empty() || base.size() + 5 >= sizeof(sockaddr_un::sun_path)) {
    return {};
  }
  return base + ".sock";
}

void setFolder(const char* path) {
  std::lock_guard lock(folderMutex);
  folderOverride = path != nullptr ? path : "";
}

}  // namespace QEL::InstanceChannel
