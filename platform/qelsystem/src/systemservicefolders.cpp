/*
 * Maps a folder kind to a path: an override if one is set, otherwise a root from the environment,
 * the home folder or the executable's location, with identity names appended. An empty string
 * means "not found" throughout, and the helpers pass it on rather than build a path from it.
 * Nothing here creates folders or checks that they exist.
 */
#include "systemservicefolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "qel/systemservice.h"

namespace QEL {

namespace {

// Only absolute paths count: a relative one would move with the working folder.
bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Unset, empty and relative values all come back empty, so callers need only one test to fall
// back.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && isAbsolute(value) ? std::string(value) : std::string();
}

std::string homeFolder() {
  std::string home = variable("HOME");
  if (!home.empty()) {
    return home;
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A return of 0 with found still null means the user has no entry. The folder name points into
  // buffer, so it is copied into the returned string before the buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      isAbsolute(found->pw_dir)) {
    return found->pw_dir;
  }
  return {};
}

std::string inHome(const char* relative) {
  const std::string home = homeFolder();
  // Without this test a missing home would turn ".config" into "/.config" at the file system root.
  return home.empty() ? home : home + "/" + relative;
}

// An empty path stays empty and an empty name adds no level. Both "/a" and "/a/" joined with "b"
// give "/a/b".
std::string join(std::string path, const std::string& name) {
  if (path.empty() || name.empty()) {
    return path;
  }
  if (path.back() != '/') {
    path += '/';
  }
  return path + name;
}

std::string userSettingsRoot() {
  std::string folder = variable("APPDATA");
  if (folder.empty()) {
    folder = variable("XDG_CONFIG_HOME");
  }
  return folder.empty() ? inHome(".config") : folder;
}

std::string commonSettingsRoot() {
  std::string folder = variable("PROGRAMDATA");
  if (!folder.empty()) {
    return folder;
  }
  // The first absolute entry of the list, as the XDG rules read it.
  const char* list = std::getenv("XDG_CONFIG_DIRS");
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // For "conf:/etc/a:/etc/b" the relative "conf" is skipped and "/etc/a" is returned.
    if (isAbsolute(entry)) {
      return std::string(entry);
    }
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return "/etc/xdg";
}

std::string documentsRoot() {
  const std::string folder = variable("XDG_DOCUMENTS_DIR");
  return folder.empty() ? inHome("Documents") : folder;
}

std::string executableFolder() {
  std::error_code error;
  // The error_code form reports failure without throwing.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : executable.parent_path().string();
}

}  // namespace

std::string SystemServiceFolders::folderNameOf(std::string name) {
  for (char& c : name) {
    if (c == '/' || c == '\0') {
      c = '_';
    }
  }
  // These two names would otherwise resolve to the folder itself or its parent.
  if (name == "." || name == "..") {
    name = "_";
  }
  return name;
}

std::string SystemServiceFolders::resolve(uint32_t kind, const Identity& identity,
                                          const std::map<uint32_t, std::string>& overrides) {
  const auto redirected = overrides.find(kind);
  // An override is the final folder: no company or title is appended to it.
  if (redirected != overrides.end()) {
    return redirected->second;
  }
  const std::string& company = identity.company;
  // Without a title the company alone names the application's folders.
  const std::string& product = identity.title.empty() ? identity.company : identity.title;
  switch (kind) {
    case SystemFolder::kSettings:
      return userSettingsRoot();
    case SystemFolder::kAppSettings:
      // Resolving the root through resolve lets an override of kSettings move this folder too:
      // "/s" with company "C" and title "T" gives "/s/C/T". With no title it is "/s/C", the same
      // as kCompanySettings.
      return join(join(resolve(SystemFolder::kSettings, identity, overrides), company), identity.title);
    case SystemFolder::kCompanySettings:
      return join(resolve(SystemFolder::kSettings, identity, overrides), company);
    case SystemFolder::kCommonSettings:
      return join(join(commonSettingsRoot(), company), identity.title);
    // One level only: the title, or the company when there is no title, directly under the
    // documents folder.
    case SystemFolder::kUserContent:
      return join(documentsRoot(), product);
    case SystemFolder::kDeployment:
      return executableFolder();
    case SystemFolder::kPlugIns:
      // Follows an override of kDeployment, unless kPlugIns has its own.
      return join(resolve(SystemFolder::kDeployment, identity, overrides), "Plugins");
    default:
      return {};
  }
}

}  // namespace QEL
