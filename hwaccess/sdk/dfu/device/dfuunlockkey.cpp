/*
 * Finds, reads and checks the unlock key. A request goes to the installed source if there is one,
 * otherwise to the key file, whose path is taken from the environment anew each time. The file
 * reader gives either a whole key or nothing, with the reason in the caller's string. The
 * installed source is the only shared state, and one mutex guards it.
 */
#include "sdk/dfu/device/dfuunlockkey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace tldfu {

namespace {

std::mutex& sourceMutex() {
  static std::mutex mutex;
  return mutex;
}

DfuUnlockKeySource& installedSource() {
  static DfuUnlockKeySource source;
  return source;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string dfuUnlockKeyPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute path counts: with "conf" in the variable the lookup falls through to HOME.
  if (config != nullptr && config[0] == '/') {
    return std::string(config) + "/gearbay/dfu-unlock.key";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/gearbay/dfu-unlock.key";
}

std::optional<DfuUnlockKey> readDfuUnlockKeyFile(const std::string& path, std::string& problem) {
  // O_NONBLOCK lets the open of a pipe without a writer return at once. All later checks use this
  // descriptor, so the file checked is the file read, even if the path is renamed meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // O_NOFOLLOW refuses a link on purpose: a user who made one must hear
    // that, not that the file is missing.
    struct stat link {};
    if (errno == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      problem = "unlock key refused: " + path + " is a link (name the key file itself)";
    } else {
      problem = "no unlock key: " + path + " cannot be opened (a regular file of 128 hex digits, readable only by you)";
    }
    return std::nullopt;
  }
  struct stat info {};
  std::string text;
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && !S_ISREG(info.st_mode)) {
    problem = "unlock key refused: " + path + " is not a regular file";
    ok = false;
  } else if (ok && info.st_uid != ::geteuid()) {
    problem = "unlock key refused: " + path + " belongs to another user";
    ok = false;
  } else if (ok && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    problem = "unlock key refused: " + path + " is open to group or others (chmod 600)";
    ok = false;
  } else if (ok && info.st_size > 4096) {
    problem = "unlock key refused: " + path + " is too large";
    ok = false;
  }
  if (ok) {
    char buffer[4097];
    ssize_t got = 0;
    // The size is bounded here again because the file can grow after fstat. A read error ends the
    // loop like the end of the file, and the length check below judges what arrived.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= 4096) {
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(fd);
  if (!ok) {
    return std::nullopt;
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.pop_back();
  }
  DfuUnlockKey key{};
  if (text.size() != key.size() * 2) {
    problem = "unlock key refused: " + path + " does not hold exactly 128 hexadecimal digits";
    return std::nullopt;
  }
  for (size_t index = 0; index < key.size(); ++index) {
    const int high = hexValue(text[2 * index]);
    const int low = hexValue(text[2 * index + 1]);
    if (high < 0 || low < 0) {
      problem = "unlock key refused: " + path + " does not hold exactly 128 hexadecimal digits";
      return std::nullopt;
    }
    key[index] = static_cast<uint8_t>(high * 16 + low);
  }
  return key;
}

DfuUnlockKeySource setDfuUnlockKeySource(DfuUnlockKeySource source) {
  std::lock_guard<std::mutex> lock(sourceMutex());
  DfuUnlockKeySource previous = std::move(installedSource());
  installedSource() = std::move(source);
  return previous;
}

std::optional<DfuUnlockKey> dfuUnlockKey(std::string& problem) {
  DfuUnlockKeySource source;
  {
    std::lock_guard<std::mutex> lock(sourceMutex());
    // The source is copied so that it runs without the lock; one that calls setDfuUnlockKeySource
    // would otherwise deadlock on this non-recursive mutex.
    source = installedSource();
  }
  if (source) {
    return source(problem);
  }
  return readDfuUnlockKeyFile(dfuUnlockKeyPath(), problem);
}

}  // namespace tldfu
