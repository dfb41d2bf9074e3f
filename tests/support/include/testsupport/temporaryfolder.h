// A fresh folder in the test program's temporary root, removed with all it
// holds; what a death test's child leaves goes with the root.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "testsupport/temporaryroot.h"

namespace TestSupport {

class TemporaryFolder {
 public:
  explicit TemporaryFolder(const char* prefix = "gearbay-test") {
    const std::filesystem::path parent =
        temporaryRoot().empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(temporaryRoot());
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  // The path of a name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace TestSupport
