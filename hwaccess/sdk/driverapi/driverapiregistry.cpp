/*
 * Finds the driver-API library for a class identifier in a small text file. find() reads the file
 * anew at each call, so a change takes effect at the next look-up, and turns the outcome into a
 * Windows error code plus the step that failed. The file is opened once, and its type, size and
 * ownership are checked on that descriptor before its text is parsed. The first line whose key
 * matches decides, even if it holds no path.
 */
#include "sdk/driverapi/driverapiregistry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sdk/driverapi/trustedfile.h"

namespace korsdk {

namespace {

// A registry file is a few lines; anything larger is not one.
constexpr size_t kMaxFileSize = 64 * 1024;

// Taking off the carriage return as well makes files with Windows line ends work.
std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) {
    return {};
  }
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Folds the letters A to Z alone, independent of the locale.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Reads a regular file only: a FIFO or a device named by the file must not
// hold the caller, and a link is followed only to a regular file.
bool readRegularFile(const std::filesystem::path& file, std::string& text, uint32_t& error, std::string& refusal) {
  // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before its type could
  // be checked.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOTDIR ? kWinErrorPathNotFound : kWinErrorFileNotFound;
    return false;
  }
  struct stat info {};
  // Asking the descriptor, not the path, ensures that the file examined is the file read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
    ::close(fd);
    error = kWinErrorInvalidData;
    return false;
  }
  refusal = untrustedFileReason(info, file.string(), fd);
  if (!refusal.empty()) {
    ::close(fd);
    error = kWinErrorAccessDenied;
    return false;
  }
  text.clear();
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0 || text.size() + static_cast<size_t>(got) > kMaxFileSize) {
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

}  // namespace

std::vector<DriverApiRegistryEntry> parseDriverApiRegistry(std::string_view text) {
  std::vector<DriverApiRegistryEntry> entries;
  while (!text.empty()) {
    // A last line without a newline gives npos; the line then takes the rest and the loop ends.
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = trim(line);
    if (line.empty() || line.front() == '#') {
      continue;
    }
    // The first equals sign divides the line, so a path may contain further ones.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    std::string_view key = trim(line.substr(0, equals));
    if (key.empty()) {
      continue;
    }
    entries.push_back({std::string(key), std::string(trim(line.substr(equals + 1)))});
  }
  return entries;
}

DriverApiRegistry DriverApiRegistry::besideThisModule() {
  // The address of a function in this module leads to the module's own file. Resolving links in
  // that path puts the configuration file beside the real library, not beside a link to it.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&parseDriverApiRegistry), &info) == 0 || info.dli_fname == nullptr) {
    return DriverApiRegistry(std::filesystem::path{});
  }
  std::error_code error;
  std::filesystem::path module = std::filesystem::weakly_canonical(info.dli_fname, error);
  if (error) {
    module = info.dli_fname;
  }
  return DriverApiRegistry(module.parent_path() / "driverapi.conf");
}

DriverApiRegistry::Lookup DriverApiRegistry::find(std::string_view classId) const {
  Lookup lookup;
  std::string text;
  if (file_.empty() || !readRegularFile(file_, text, lookup.status, lookup.refusal)) {
    // An empty path is never opened and leaves the status at 0, so it is reported here as a
    // missing file.
    lookup.status = lookup.status == 0 ? kWinErrorFileNotFound : lookup.status;
    lookup.failedStep = Step::OpenFile;
    return lookup;
  }
  for (const DriverApiRegistryEntry& entry : parseDriverApiRegistry(text)) {
    if (!equalIgnoringCase(entry.classId, classId)) {
      continue;
    }
    if (entry.libraryPath.empty()) {
      lookup.status = kWinErrorInvalidData;
      lookup.failedStep = Step::QueryPath;
      return lookup;
    }
    std::filesystem::path path(entry.libraryPath);
    if (path.is_relative()) {
      path = file_.parent_path() / path;
    }
    lookup.libraryPath = path.string();
    return lookup;
  }
  lookup.status = kWinErrorFileNotFound;
  lookup.failedStep = Step::OpenClass;
  return lookup;
}

}  // namespace korsdk
