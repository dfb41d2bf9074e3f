// Where each family's driver-API library lives. Windows keeps this under the
// class identifier's "InprocServer32" key; here a small configuration file
// holds one line per class identifier:
//
//   # comment
//   {5D16B9AF-122D-4E8F-A941-39E821DF0211} = ../3rd party/libusbaudio.so
//
// Class identifiers match regardless of letter case, as registry keys do. A
// relative path is taken from the file's own folder, so an installation can be
// moved as a whole. Nothing in a value is expanded. A file that others may
// change (trustedfile.h) is refused: it decides what code is loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korsdk {

// The Windows error codes a registry look-up answers with.
inline constexpr uint32_t kWinErrorFileNotFound = 2;
inline constexpr uint32_t kWinErrorPathNotFound = 3;
inline constexpr uint32_t kWinErrorAccessDenied = 5;
inline constexpr uint32_t kWinErrorInvalidData = 13;

struct DriverApiRegistryEntry {
  std::string classId;
  std::string libraryPath;
};

// The entries of a file's text, in file order; lines that are not
// "key = value" are skipped.
std::vector<DriverApiRegistryEntry> parseDriverApiRegistry(std::string_view text);

class DriverApiRegistry {
 public:
  // The file "driverapi.conf" beside the module that holds the SDK.
  static DriverApiRegistry besideThisModule();

  explicit DriverApiRegistry(std::filesystem::path file) : file_(std::move(file)) {}

  enum class Step {
    None,
    OpenFile,   // the file cannot be read or is not trusted: no class is registered
    OpenClass,  // no line for the class identifier
    QueryPath,  // the line holds no path
  };

  struct Lookup {
    uint32_t status = 0;
    Step failedStep = Step::None;
    std::string libraryPath;
    // Why the file was refused although it could be read (status
    // kWinErrorAccessDenied): worth a warning, unlike a missing file.
    std::string refusal;
  };

  Lookup find(std::string_view classId) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace korsdk
