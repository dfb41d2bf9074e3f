#include "testsupport/temporaryroot.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace TestSupport {
namespace {

// Hands the folder to the programs a test starts, GoogleTest's re-executed
// death-test children among them.
constexpr const char* kVariable = "GEARBAY_TEST_TEMPORARY_ROOT";

// A folder handed down is used only when it is this user's own, private one.
bool isOwnPrivateFolder(const char* path) {
  struct stat status;
  return path[0] == '/' && lstat(path, &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

class Root {
 public:
  Root() {
    const char* inherited = getenv(kVariable);
    if (inherited != nullptr && isOwnPrivateFolder(inherited)) {
      path_ = inherited;
      return;
    }
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "gearbay-tests-XXXXXX").string();
    if (!error && mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
      maker_ = getpid();
      setenv(kVariable, path_.c_str(), 1);
    }
  }
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;
  // A forked child that ends normally must not take its parent's folder away.
  ~Root() {
    if (maker_ == getpid()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  pid_t maker_ = -1;
};

Root& root() {
  static Root made;
  return made;
}

// Made before main, so that a forked death-test child finds it made.
[[maybe_unused]] const bool kMadeBeforeMain = (root(), true);

}  // namespace

const std::string& temporaryRoot() { return root().path(); }

}  // namespace TestSupport
