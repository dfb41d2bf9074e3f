/*
 * Tests the loading of driver-API libraries: the loader for one library, the registry file that
 * names them, the container that shares one loaded library per family, and the device holder on
 * top. Small variant libraries, built for the tests, differ in version and exported entries, and
 * their own counters tell whether they are loaded and how often they were asked. As the loaded
 * state belongs to the whole process, a test must drop its owners before it checks that a library
 * is gone. The last tests use the deployed library and registry instead.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/base/utf16.h"
#include "sdk/driverapi/tusbaudioapicontainer.h"
#include "sdk/driverapi/tusbaudiodevicehandle.h"
#include "sdk/models/devicemodeldb.h"
#include "testsupport/temporaryfolder.h"

namespace korsdk {
namespace {

std::string variantPath(const std::string& name) { return std::string(DRIVERAPI_VARIANT_DIR) + "/lib" + name + ".so"; }

// Takes the identifier from the model database, so registry files written by the tests use the
// same keys that the container looks up.
std::string classIdOf(int32_t familyId) {
  return utf16ToUtf8(DeviceModelDb::instance().GetDriverApiGuid(familyId));
}

// Walks the whole table, so the count also reveals entries that should not have been filled.
uint32_t countEntries(const TUsbAudioApiTable& table) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < kTUsbAudioEntryCount; ++i) {
    count += hasTUsbAudioEntry(table, static_cast<TUsbAudioEntry>(i)) ? 1 : 0;
  }
  return count;
}

// A variant's own count of version queries, read while something holds it
// loaded; nullopt when the library is not loaded at all.
std::optional<uint32_t> variantCounter(const std::string& variant, const char* counter) {
  // RTLD_NOLOAD gives a handle if the library is already in the process and never loads it. The
  // handle still counts as a reference, so it has to be closed again, or this check itself would
  // keep the library loaded.
  void* module = ::dlopen(variantPath(variant).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) {
    return std::nullopt;
  }
  auto read = reinterpret_cast<uint32_t (*)()>(::dlsym(module, counter));
  // A library without the named counter reads as 0, which still differs from the nullopt of one
  // that is not loaded.
  uint32_t value = read != nullptr ? read() : 0;
  ::dlclose(module);
  return value;
}

bool variantLoaded(const std::string& variant) { return variantCounter(variant, "DriverApiVariant_VersionQueries").has_value(); }

void writeFile(const std::string& path, const std::string& text) {
  // Replaces earlier contents. The stream closes on return, so the text is in the file before the
  // caller goes on to read it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A registry file naming a variant library for each family given.
std::string registryFor(const std::vector<std::pair<int32_t, std::string>>& families) {
  std::string text = "# driver-API libraries of the tests\n";
  for (const auto& [familyId, variant] : families) {
    text += classIdOf(familyId) + " = " + variantPath(variant) + "\n";
  }
  return text;
}

// ---- The version table -------------------------------------------------------------------------

struct VersionRow {
  // The major version asked for is 5 in all rows. The lists name entries that matter for the row,
  // while entriesResolved fixes the total and so catches surplus ones.
  const char* variant;
  uint32_t expectedMinor;
  uint32_t status;
  uint32_t entriesResolved;
  std::vector<TUsbAudioEntry> present;
  std::vector<TUsbAudioEntry> absent;
};

TEST(TUsbAudioApiDll, TheReportedVersionDecidesWhichEntriesMustBeThere) {
  using E = TUsbAudioEntry;
  // The same 5.4 library appears twice: asked for 5.5 it is a mismatch with just the two version
  // entries filled, asked for 5.0 it loads with 67. For the rows that lack a required entry the
  // count is 0, so a failed load leaves no half-filled table.
  const std::vector<VersionRow> rows = {
      {"driverapi_v5_12", 0, TLSTATUS_SUCCESS, 81, {E::TUSBAUDIO_SetVirtualSoundDeviceProfile}, {}},
      {"driverapi_v5_12_without_virtual_profile", 0, kWinErrorProcNotFound, 0, {}, {}},
      // 5.1 must bring the preferred-ASIO pair and need not bring 5.2's statistics.
      {"driverapi_v5_1_lean", 0, TLSTATUS_SUCCESS, 65,
       {E::TUSBAUDIO_SetPreferredASIODevice, E::TUSBAUDIO_ClearPreferredASIODevice, E::TUSBAUDIO_OpenDeviceByIndex},
       {E::TUSBAUDIO_QueryDeviceStatistics, E::TUSBAUDIO_GetControlPanelOptions}},
      {"driverapi_v5_1_without_preferred_asio", 0, kWinErrorProcNotFound, 0, {}, {}},
      {"driverapi_v5_2_without_statistics", 0, kWinErrorProcNotFound, 0, {}, {}},
      {"driverapi_v5_0_without_open", 0, kWinErrorProcNotFound, 0, {}, {}},
      // Below major 5 only the two version entries are looked up.
      {"driverapi_v4_legacy", 0, TLSTATUS_SUCCESS, 2,
       {E::TUSBAUDIO_GetApiVersion, E::TUSBAUDIO_CheckApiVersion},
       {E::TUSBAUDIO_OpenDeviceByIndex, E::TUSBAUDIO_CloseDevice}},
      {"driverapi_v5_4", 5, TLSTATUS_VERSION_MISMATCH, 2, {}, {E::TUSBAUDIO_EnumerateDevices}},
      {"driverapi_v5_4", 0, TLSTATUS_SUCCESS, 67, {E::TUSBAUDIO_GetControlPanelOptions}, {E::TUSBAUDIO_GetExtendedInfo}},
      {"driverapi_without_version", 0, kWinErrorProcNotFound, 0, {}, {}},
  };
  for (const VersionRow& row : rows) {
    SCOPED_TRACE(std::string(row.variant) + " asked for 5." + std::to_string(row.expectedMinor));
    // A new loader for each row, since a loader that already holds a library refuses another.
    TUsbAudioApiDll dll;
    EXPECT_EQ(dll.LoadByPathAndName(variantPath(row.variant), 5, row.expectedMinor), row.status);
    EXPECT_EQ(countEntries(dll.api()), row.entriesResolved);
    for (TUsbAudioEntry entry : row.present) {
      EXPECT_TRUE(hasTUsbAudioEntry(dll.api(), entry)) << tUsbAudioEntryName(entry);
    }
    for (TUsbAudioEntry entry : row.absent) {
      EXPECT_FALSE(hasTUsbAudioEntry(dll.api(), entry)) << tUsbAudioEntryName(entry);
    }
    // A missing entry frees the library at once; a mismatch keeps it until Unload.
    EXPECT_EQ(dll.isLoaded(), row.status == TLSTATUS_SUCCESS || row.status == TLSTATUS_VERSION_MISMATCH);
    dll.Unload();
    // Holds for the mismatch row too: after Unload() nothing in the process keeps the variant.
    EXPECT_FALSE(variantLoaded(row.variant));
  }
}

// The status alone does not say which entry was missing, so the trace has to name it.
TEST(TUsbAudioApiDll, AMissingEntryIsNamedInTheTrace) {
  testing::TraceCapture capture;
  TUsbAudioApiDll dll;
  EXPECT_EQ(dll.LoadByPathAndName(variantPath("driverapi_v5_2_without_statistics"), 5, 0), kWinErrorProcNotFound);
  EXPECT_TRUE(capture.contains("GetProcAddress(TUSBAUDIO_QueryDeviceStatistics) failed 127"));
}

TEST(TUsbAudioApiDll, AMismatchKeepsTheLibraryAndItsVersionUntilUnload) {
  testing::TraceCapture capture;
  TUsbAudioApiDll dll;
  // The variant reports 5.12, above the 5.0 asked for, and is refused all the same. A higher
  // number is therefore not enough for acceptance.
  EXPECT_EQ(dll.LoadByPathAndName(variantPath("driverapi_rejects"), 5, 0), TLSTATUS_VERSION_MISMATCH);
  EXPECT_TRUE(dll.isLoaded());
  // The version stays readable after the refusal, so a caller can report what was found; Unload()
  // sets it back to 0 and clears the table.
  EXPECT_EQ(dll.apiVersion(), TUsbAudioApiVersion(5, 12));
  EXPECT_TRUE(capture.contains("DLL API version is 5.12. Supported version is 5.0"));
  dll.Unload();
  EXPECT_FALSE(dll.isLoaded());
  EXPECT_EQ(dll.apiVersion(), 0u);
  EXPECT_EQ(countEntries(dll.api()), 0u);
}

// Every start traces the version it loaded: on success not in the words of the mismatch.
TEST(TUsbAudioApiDll, ACompatibleVersionIsTracedAsASuccess) {
  testing::TraceCapture capture;
  TUsbAudioApiDll dll;
  ASSERT_EQ(dll.LoadByPathAndName(variantPath("driverapi_v5_12"), 5, 0), TLSTATUS_SUCCESS);
  EXPECT_TRUE(capture.contains("DLL API version 5.12 loaded, compatible with the supported version 5.0"));
  EXPECT_FALSE(capture.contains("Supported version is"));
}

TEST(TUsbAudioApiDll, ASecondLoadChangesNothing) {
  TUsbAudioApiDll dll;
  ASSERT_EQ(dll.LoadByPathAndName(variantPath("driverapi_v5_1_lean"), 5, 0), TLSTATUS_SUCCESS);
  // The second path is a valid library with more entries. Version 5.1 and 65 entries afterwards
  // show that the first one was not replaced, and the last check shows that the second was not
  // even loaded.
  EXPECT_EQ(dll.LoadByPathAndName(variantPath("driverapi_v5_12"), 5, 0), TUsbAudioApiDll::kAlreadyLoaded);
  EXPECT_EQ(dll.apiVersion(), TUsbAudioApiVersion(5, 1));
  EXPECT_EQ(countEntries(dll.api()), 65u);
  EXPECT_FALSE(variantLoaded("driverapi_v5_12"));
}

TEST(TUsbAudioApiDll, AFileThatIsMissingOrNoLibraryFailsCleanly) {
  TestSupport::TemporaryFolder folder;
  writeFile(folder / "notalibrary.so", "text, not code\n");
  testing::TraceCapture capture;
  TUsbAudioApiDll dll;
  // A path that leads nowhere and a file that is no library give different statuses. The same
  // loader is used for both, so a failure does not count as a load.
  EXPECT_EQ(dll.LoadByPathAndName(folder / "missing.so", 5, 0), TUsbAudioApiDll::kFileMissing);
  EXPECT_TRUE(capture.contains("doesn't exist."));
  EXPECT_EQ(dll.LoadByPathAndName(folder / "notalibrary.so", 5, 0), kWinErrorModNotFound);
  EXPECT_FALSE(dll.isLoaded());
}

// A library that others may change, or a pipe in its place, is refused with
// a warning before anything is loaded; the same library kept safe loads.
struct TrustRow {
  // Describes the library's surroundings and the outcome. The warning is the reason expected in
  // the trace, not the full line.
  const char* what;
  mode_t libraryMode;
  mode_t folderMode;
  uid_t owner;  // 0: the user running the test
  uint32_t status;
  const char* warning;  // empty: loads without one
};

class LibraryTrust : public ::testing::Test {
 protected:
  // The lean variant's bytes under a new name in a new folder: a copy of its
  // own, so the loaded flag tells about this load only.
  std::string placeLibrary(const std::string& folder, mode_t libraryMode, mode_t folderMode, uid_t owner) {
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/libdriverapi.so";
    std::filesystem::copy_file(variantPath("driverapi_v5_1_lean"), path);
    // The mode is set explicitly because the process's umask would take the group and other write
    // bits off a newly made file. The folder gets its mode last, after the file has been placed in
    // it.
    EXPECT_EQ(::chmod(path.c_str(), libraryMode), 0);
    if (owner != 0) {
      // A group of -1 leaves the group as it is, so the owner is the one thing this changes.
      EXPECT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    EXPECT_EQ(::chmod(folder.c_str(), folderMode), 0);
    return path;
  }

  TestSupport::TemporaryFolder folder_;
};

TEST_F(LibraryTrust, OnlyALibraryThatNoOneElseMayChangeIsLoaded) {
  // Each refused row departs from the first in one point. The sticky folder is accepted although
  // others may write it, because the sticky bit keeps them from removing or renaming files they do
  // not own.
  const TrustRow rows[] = {
      {"kept safe", 0755, 0755, 0, TLSTATUS_SUCCESS, ""},
      {"writable by others", 0757, 0755, 0, kWinErrorAccessDenied, "group or others may write it"},
      {"writable by the group", 0775, 0755, 0, kWinErrorAccessDenied, "group or others may write it"},
      {"in a folder others may write", 0755, 0777, 0, kWinErrorAccessDenied, "group or others may write its folder"},
      {"in a sticky shared folder", 0755, 01777, 0, TLSTATUS_SUCCESS, ""},
      {"of another user", 0755, 0755, 4242, kWinErrorAccessDenied, "belongs to neither root nor this user"},
  };
  int index = 0;
  for (const TrustRow& row : rows) {
    if (row.owner != 0 && ::geteuid() != 0) {
      continue;  // only root can give a file away
    }
    // The counter gives each row a folder of its own, so no copy meets the file or the modes of an
    // earlier row.
    const std::string path = placeLibrary(folder_ / std::to_string(index++), row.libraryMode, row.folderMode, row.owner);
    testing::TraceCapture capture;
    TUsbAudioApiDll dll;
    EXPECT_EQ(dll.LoadByPathAndName(path, 5, 0), row.status) << row.what;
    EXPECT_EQ(dll.isLoaded(), row.status == TLSTATUS_SUCCESS) << row.what;
    // 65 is the entry count of the lean variant, and a refused library must leave the table empty.
    EXPECT_EQ(countEntries(dll.api()), row.status == TLSTATUS_SUCCESS ? 65u : 0u) << row.what;
    if (row.warning[0] != '\0') {
      bool warned = false;
      for (const auto& line : capture.lines()) {
        // Level, path and reason must be found in one and the same line; warnings spread over
        // several lines would not count.
        warned |= line.level == kTraceWarning && line.text.find("DLL '" + path + "' refused: ") != std::string::npos &&
                  line.text.find(row.warning) != std::string::npos;
      }
      EXPECT_TRUE(warned) << row.what;
    }
  }
}

// A link is judged by the file it leads to and the folder that file sits
// in: someone who may put another file in that folder changes the library.
TEST_F(LibraryTrust, ALinkedLibraryIsJudgedWhereItTrulyLies) {
  const TrustRow rows[] = {
      {"kept safe", 0755, 0755, 0, TLSTATUS_SUCCESS, ""},
      {"writable by others", 0757, 0755, 0, kWinErrorAccessDenied, "group or others may write it"},
      {"in a folder others may write", 0755, 0777, 0, kWinErrorAccessDenied, "group or others may write its folder"},
      {"in a sticky shared folder", 0755, 01777, 0, TLSTATUS_SUCCESS, ""},
  };
  // The links lie together in one folder that stays the same for all rows. A different outcome can
  // therefore come just from the target or from the folder the target lies in.
  const std::string links = folder_ / "links";
  std::filesystem::create_directory(links);
  int index = 0;
  for (const TrustRow& row : rows) {
    const std::string target = placeLibrary(folder_ / std::to_string(index), row.libraryMode, row.folderMode, 0);
    // The counter moves on here and not at the target, so a link and its target share a number.
    const std::string path = links + "/libdriverapi" + std::to_string(index++) + ".so";
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    testing::TraceCapture capture;
    TUsbAudioApiDll dll;
    EXPECT_EQ(dll.LoadByPathAndName(path, 5, 0), row.status) << row.what;
    EXPECT_EQ(dll.isLoaded(), row.status == TLSTATUS_SUCCESS) << row.what;
    EXPECT_EQ(countEntries(dll.api()), row.status == TLSTATUS_SUCCESS ? 65u : 0u) << row.what;
    if (row.warning[0] != '\0') {
      bool warned = false;
      for (const auto& line : capture.lines()) {
        // The warning names the path the caller gave, which is the link, while the reason
        // describes the target.
        warned |= line.level == kTraceWarning && line.text.find("DLL '" + path + "' refused: ") != std::string::npos &&
                  line.text.find(row.warning) != std::string::npos;
      }
      EXPECT_TRUE(warned) << row.what;
    }
  }
}

TEST_F(LibraryTrust, APipeInPlaceOfTheLibraryIsRefusedWithoutWaitingForAWriter) {
  const std::string pipe = folder_ / "libdriverapi.so";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  testing::TraceCapture capture;
  TUsbAudioApiDll dll;
  // Loading on another thread turns a hang into a test failure. Otherwise an open that waited for
  // a writer would stop the whole test program.
  auto load = std::async(std::launch::async, [&] { return dll.LoadByPathAndName(pipe, 5, 0); });
  if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the load waits for a writer of the pipe";
    // Release it: a writer that comes and goes lets the open and the read end.
    ::close(::open(pipe.c_str(), O_WRONLY | O_CLOEXEC));
    // The thread uses the loader and the path of this function by reference, so it has to end
    // before they go out of scope.
    load.wait();
    return;
  }
  // A pipe is refused for what it is, with another status than a library that others may change.
  EXPECT_EQ(load.get(), kWinErrorBadExeFormat);
  EXPECT_FALSE(dll.isLoaded());
  EXPECT_TRUE(capture.contains("DLL '" + pipe + "' refused: not a regular file."));
}

// ---- The registry file -------------------------------------------------------------------------

TEST(DriverApiRegistry, FindsAClassRegardlessOfCaseAndTakesRelativePathsFromItsFolder) {
  TestSupport::TemporaryFolder folder;
  // The text covers a comment that contains an equals sign, an empty line, a line without one, a
  // Windows line end, an entry without blanks and an entry with blanks for a value.
  writeFile(folder / "driverapi.conf",
            "# comment = not an entry\n"
            "\n"
            "garbage line\n"
            "{ABCDEF01-0000-0000-0000-000000000000} = ../lib/libusbaudio.so\r\n"
            "{abcdef02-0000-0000-0000-000000000000}=/opt/driver/libapi.so\n"
            "{ABCDEF03-0000-0000-0000-000000000000} =   \n");
  DriverApiRegistry registry(folder / "driverapi.conf");

  // The file has this key in capitals and the next one in small letters, and each is asked for the
  // other way round.
  DriverApiRegistry::Lookup relative = registry.find("{abcdef01-0000-0000-0000-000000000000}");
  EXPECT_EQ(relative.status, 0u);
  // The folder and the value are simply joined; the ".." stays in the path. An absolute value, as
  // in the next look-up, is passed on as it stands.
  EXPECT_EQ(relative.libraryPath, folder.path() + "/../lib/libusbaudio.so");

  DriverApiRegistry::Lookup absolute = registry.find("{ABCDEF02-0000-0000-0000-000000000000}");
  EXPECT_EQ(absolute.status, 0u);
  EXPECT_EQ(absolute.libraryPath, "/opt/driver/libapi.so");

  // A line without a path differs from a class without a line. The missing file further down has
  // the same status as the missing class, so just failedStep tells those two apart.
  DriverApiRegistry::Lookup empty = registry.find("{ABCDEF03-0000-0000-0000-000000000000}");
  EXPECT_EQ(empty.status, kWinErrorInvalidData);
  EXPECT_EQ(empty.failedStep, DriverApiRegistry::Step::QueryPath);

  DriverApiRegistry::Lookup unknown = registry.find("{ABCDEF04-0000-0000-0000-000000000000}");
  EXPECT_EQ(unknown.status, kWinErrorFileNotFound);
  EXPECT_EQ(unknown.failedStep, DriverApiRegistry::Step::OpenClass);

  DriverApiRegistry::Lookup noFile = DriverApiRegistry(folder / "absent.conf").find("{x}");
  EXPECT_EQ(noFile.status, kWinErrorFileNotFound);
  EXPECT_EQ(noFile.failedStep, DriverApiRegistry::Step::OpenFile);
}

TEST(DriverApiRegistry, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
  TestSupport::TemporaryFolder folder;
  ASSERT_EQ(::mkfifo((folder / "driverapi.conf").c_str(), 0600), 0);
  // The main check is that this call returns at all: nobody writes to the FIFO, so an open that
  // waited would never end.
  DriverApiRegistry::Lookup lookup = DriverApiRegistry(folder / "driverapi.conf").find("{x}");
  EXPECT_EQ(lookup.failedStep, DriverApiRegistry::Step::OpenFile);
  EXPECT_NE(lookup.status, 0u);
}

TEST(DriverApiRegistry, AFileThatOthersMayChangeIsRefusedWithAWarning) {
  TestSupport::TemporaryFolder folder;
  const std::string file = folder / "driverapi.conf";
  writeFile(file, classIdOf(12) + " = " + variantPath("driverapi_v5_12") + "\n");
  struct Row {
    // Group write (0664) and write for everyone (0666) are both refused. In the last row the mode
    // is fine and the owner alone is the cause.
    mode_t mode;
    uid_t owner;  // 0: the user running the test
    uint32_t status;
  } rows[] = {{0644, 0, 0u}, {0666, 0, kWinErrorAccessDenied}, {0664, 0, kWinErrorAccessDenied},
              {0644, 4242, kWinErrorAccessDenied}};
  for (const Row& row : rows) {
    if (row.owner != 0 && ::geteuid() != 0) {
      continue;  // only root can give a file away
    }
    ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
    // Also sets the owner back for rows that give none, so no row depends on what an earlier one
    // left behind.
    ASSERT_EQ(::chown(file.c_str(), row.owner != 0 ? row.owner : ::geteuid(), static_cast<gid_t>(-1)), 0);
    DriverApiRegistry registry(file);
    DriverApiRegistry::Lookup lookup = registry.find(classIdOf(12));
    EXPECT_EQ(lookup.status, row.status) << std::oct << row.mode << " " << std::dec << row.owner;
    EXPECT_EQ(lookup.libraryPath.empty(), row.status != 0u);
    EXPECT_EQ(lookup.failedStep, row.status != 0u ? DriverApiRegistry::Step::OpenFile : DriverApiRegistry::Step::None);

    testing::TraceCapture capture;
    TUsbAudioApiDll dll;
    // The same file is now used through the loader, which must pass the registry's status on to
    // its caller and trace a warning with the file's name in the refused cases.
    EXPECT_EQ(dll.LoadByGUID(registry, widenLatin1(classIdOf(12)), 5, 0), row.status);
    EXPECT_EQ(dll.isLoaded(), row.status == 0u);
    EXPECT_EQ(capture.contains(file + " refused: "), row.status != 0u);
  }
}

// The file a link leads to is judged in its own folder.
TEST(DriverApiRegistry, ALinkedFileInAFolderOthersMayWriteIsRefused) {
  TestSupport::TemporaryFolder folder;
  // The file's own mode is 0644 in both rounds, so the folder decides. The folder names contain
  // the modes in decimal, 493 and 511, which merely keeps the two rounds apart.
  for (const mode_t folderMode : {0755, 0777}) {
    const std::string shared = folder / ("shared" + std::to_string(folderMode));
    std::filesystem::create_directory(shared);
    writeFile(shared + "/driverapi.conf", classIdOf(12) + " = " + variantPath("driverapi_v5_12") + "\n");
    ASSERT_EQ(::chmod((shared + "/driverapi.conf").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(shared.c_str(), folderMode), 0);
    const std::string link = folder / ("driverapi" + std::to_string(folderMode) + ".conf");
    ASSERT_EQ(::symlink((shared + "/driverapi.conf").c_str(), link.c_str()), 0);
    const DriverApiRegistry::Lookup lookup = DriverApiRegistry(link).find(classIdOf(12));
    const uint32_t expected = folderMode == 0777 ? kWinErrorAccessDenied : 0u;
    EXPECT_EQ(lookup.status, expected) << std::oct << folderMode;
    EXPECT_EQ(lookup.libraryPath.empty(), expected != 0u) << std::oct << folderMode;
    // The reason is compared as a whole, and it must be empty when the file is accepted.
    EXPECT_EQ(lookup.refusal, expected != 0u ? "group or others may write its folder" : "") << std::oct << folderMode;
  }
}

// ---- The container -----------------------------------------------------------------------------

class DriverApiContainer : public ::testing::Test {
 protected:
  // May be called again within a test. A container reads the file for a family it has not yet
  // loaded, so the new lines count from the next such request on.
  void registerLibraries(const std::vector<std::pair<int32_t, std::string>>& families) {
    writeFile(registryFile(), registryFor(families));
  }
  std::string registryFile() const { return folder_ / "driverapi.conf"; }
  // Carries just the path; the file need not exist yet when a container is made from it.
  DriverApiRegistry registry() const { return DriverApiRegistry(registryFile()); }

  TestSupport::TemporaryFolder folder_;
};

TEST_F(DriverApiContainer, FamilyFiveAsksForFiveFiveAndEveryOtherFamilyForFiveZero) {
  EXPECT_EQ(TUsbAudioApiContainer::ExpectedMinorVersion(5), 5u);
  // A 5.4 library serves family 12 but not family 5; a 5.5 library serves both.
  registerLibraries({{5, "driverapi_v5_4"}, {12, "driverapi_v5_4"}, {10, "driverapi_v5_5"}, {11, "driverapi_v5_12"}});
  TUsbAudioApiContainer container(registry());
  // The 5.4 library is below the 5.5 that family 5 needs, yet the same file then serves family 12,
  // which asks for 5.0.
  EXPECT_EQ(container.GetDriverApiHandle(5).status, TLSTATUS_VERSION_MISMATCH);
  DriverApiHandleResult family12 = container.GetDriverApiHandle(12);
  EXPECT_EQ(family12.status, TLSTATUS_SUCCESS);
  // Read from the library itself, so this proves which version the container passed in and not
  // merely that the load succeeded. The container and the result keep the library loaded
  // meanwhile.
  EXPECT_EQ(variantCounter("driverapi_v5_4", "DriverApiVariant_LastCheckedVersion"), TUsbAudioApiVersion(5, 0));

  registerLibraries({{5, "driverapi_v5_5"}});
  DriverApiHandleResult family5 = container.GetDriverApiHandle(5);
  EXPECT_EQ(family5.status, TLSTATUS_SUCCESS);
  EXPECT_EQ(variantCounter("driverapi_v5_5", "DriverApiVariant_LastCheckedVersion"), TUsbAudioApiVersion(5, 5));
}

TEST_F(DriverApiContainer, AMismatchIsNotCachedAndFreesTheLibrary) {
  registerLibraries({{12, "driverapi_rejects"}});
  TUsbAudioApiContainer container(registry());
  DriverApiHandleResult rejected = container.GetDriverApiHandle(12);
  EXPECT_EQ(rejected.status, TLSTATUS_VERSION_MISMATCH);
  EXPECT_EQ(rejected.handle, nullptr);
  // The rejected result is still in scope here, but its handle is null and it owns nothing.
  EXPECT_FALSE(variantLoaded("driverapi_rejects"));

  // The next request reads the registry and loads again.
  registerLibraries({{12, "driverapi_v5_12"}});
  DriverApiHandleResult accepted = container.GetDriverApiHandle(12);
  EXPECT_EQ(accepted.status, TLSTATUS_SUCCESS);
  ASSERT_NE(accepted.handle, nullptr);
  EXPECT_TRUE(accepted.handle->isLoaded());
  EXPECT_EQ(accepted.handle->familyId(), 12);
}

TEST_F(DriverApiContainer, ARegistryOrFileFailureReachesTheCallerAndLeavesNothing) {
  testing::TraceCapture capture;
  TUsbAudioApiContainer container(registry());  // no file yet
  // Three failures follow at three stages: no registry file, a registered library that does not
  // exist, and a family without an identifier. The success at the end shows that none of them
  // spoils the container.
  EXPECT_EQ(container.GetDriverApiHandle(12).status, kWinErrorFileNotFound);
  EXPECT_TRUE(capture.contains("OpenKey("));

  writeFile(registryFile(), classIdOf(12) + " = " + (folder_ / "gone.so") + "\n");
  EXPECT_EQ(container.GetDriverApiHandle(12).status, TUsbAudioApiDll::kFileMissing);
  EXPECT_TRUE(capture.contains("Load driver API Dll failed, st=0x2"));

  // A family without a driver-API class identifier.
  EXPECT_EQ(container.GetDriverApiHandle(7).status, TLSTATUS_FAILED);
  EXPECT_TRUE(capture.contains("No guid for FamilyId 7 found"));

  registerLibraries({{12, "driverapi_v5_12"}});
  EXPECT_EQ(container.GetDriverApiHandle(12).status, TLSTATUS_SUCCESS);
}

TEST_F(DriverApiContainer, ConcurrentFirstRequestsLoadTheLibraryOnce) {
  registerLibraries({{13, "driverapi_v5_12_slow"}});
  // The variant counts its version queries from the moment it is loaded, so a copy left over from
  // another test would make the count below meaningless.
  ASSERT_FALSE(variantLoaded("driverapi_v5_12_slow"));
  {
    TUsbAudioApiContainer container(registry());
    constexpr int kThreads = 8;
    std::vector<TUsbAudioApiHandlePtr> handles(kThreads);
    // Holds all eight threads until the last has arrived, so that their first requests overlap.
    // The slow variant gives the race more time to show.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // Each thread writes to its own element of a vector that is not resized, so the results
        // need no lock.
        handles[i] = container.GetDriverApiHandle(13).handle;
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (const TUsbAudioApiHandlePtr& handle : handles) {
      ASSERT_NE(handle, nullptr);
      // Equal pointers mean one shared handle. The counter below adds that the library was not
      // loaded and dropped a second time on the way.
      EXPECT_EQ(handle, handles.front());
    }
    EXPECT_EQ(variantCounter("driverapi_v5_12_slow", "DriverApiVariant_VersionQueries"), 1u);
    // A later request is answered from the list.
    EXPECT_EQ(container.GetDriverApiHandle(13).handle, handles.front());
    EXPECT_EQ(variantCounter("driverapi_v5_12_slow", "DriverApiVariant_VersionQueries"), 1u);
  }
  // The last owner gone, the library is freed.
  EXPECT_FALSE(variantLoaded("driverapi_v5_12_slow"));
}

TEST_F(DriverApiContainer, AnOwnerKeepsTheLibraryAfterTheContainerIsGone) {
  registerLibraries({{12, "driverapi_v5_12"}});
  TUsbAudioApiHandlePtr kept;
  {
    TUsbAudioApiContainer container(registry());
    // Just the handle outlives the block; the rest of the result is gone at the end of this
    // statement and the container at the closing brace.
    kept = container.GetDriverApiHandle(12).handle;
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(variantLoaded("driverapi_v5_12"));
  kept.reset();
  // The kept handle was the last owner, so giving it up unloads the library.
  EXPECT_FALSE(variantLoaded("driverapi_v5_12"));
}

// ---- The device holder -------------------------------------------------------------------------

TEST_F(DriverApiContainer, AHolderWhoseLibraryLacksAnEntryAnswersNotSupported) {
  // A library below major 5 loads with its two version entries alone, so the entries for opening a
  // device are missing although the load is a success.
  registerLibraries({{12, "driverapi_v4_legacy"}});
  TUsbAudioApiContainer container(registry());
  DriverApiHandleResult result = container.GetDriverApiHandle(12);
  ASSERT_EQ(result.status, TLSTATUS_SUCCESS);

  TUsbAudioDeviceHandle holder(result.handle);
  EXPECT_EQ(result.handle.use_count(), 3);  // the container, the result and the holder
  // The holder has to check an entry before calling it, because the empty one would be a call
  // through a null pointer. The status is the SDK's own.
  EXPECT_EQ(holder.OpenByIndex(0), TLSTATUS_NOT_SUPPORTED);
  EXPECT_EQ(holder.OpenByChannelIdString(u"ch"), TLSTATUS_NOT_SUPPORTED);
  EXPECT_FALSE(holder.isOpen());
  std::string containerId = "unchanged";
  EXPECT_EQ(holder.GetContainerIdUtf8(containerId), TLSTATUS_NOT_SUPPORTED);
  // On failure the caller's text must keep its old value, so a caller cannot take a cleared string
  // for an answer.
  EXPECT_EQ(containerId, "unchanged");

  // A library call that fails leaves the holder closed, and the text unchanged.
  registerLibraries({{13, "driverapi_v5_12"}});
  TUsbAudioDeviceHandle other(container.GetDriverApiHandle(13).handle);
  // Here the entry exists and the library itself refuses, so its own status code comes through
  // instead of the SDK's.
  EXPECT_EQ(other.OpenByIndex(0), TUSBAUDIO_STATUS_NOT_SUPPORTED);
  EXPECT_FALSE(other.isOpen());
  EXPECT_EQ(other.GetContainerIdUtf8(containerId), TUSBAUDIO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(containerId, "unchanged");
}

}  // namespace
}  // namespace korsdk

namespace korsdk {
namespace {

// ---- The deployed library and its registration ---------------------------------------------------

TEST(DeployedDriverApi, EveryDriverApiFamilyFindsAndLoadsTheDeployedLibrary) {
  TUsbAudioApiContainer container(DriverApiRegistry(DEPLOYED_DRIVERAPI_REGISTRY));
  for (const DeviceModelDb::FamilyInfo& family : DeviceModelDb::instance().Families()) {
    // Families without an identifier have no driver API, and asking the container for them would
    // fail by design.
    if (DeviceModelDb::instance().GetDriverApiGuid(family.familyId).empty()) {
      continue;
    }
    SCOPED_TRACE(family.familyId);
    DriverApiHandleResult result = container.GetDriverApiHandle(family.familyId);
    ASSERT_EQ(result.status, TLSTATUS_SUCCESS);
    // Stricter than the loader, which accepts older libraries with fewer entries: the deployed one
    // must export the complete table.
    EXPECT_EQ(countEntries(result.handle->api()), kTUsbAudioEntryCount);
  }
}

TEST(DeployedDriverApi, OnAMachineWithoutTheMakersDevicesTheListIsEmpty) {
  // This program runs the USB kit on the system's own libusb.
  TUsbAudioApiContainer container(DriverApiRegistry(DEPLOYED_DRIVERAPI_REGISTRY));
  DriverApiHandleResult result = container.GetDriverApiHandle(12);
  ASSERT_EQ(result.status, TLSTATUS_SUCCESS);
  // Finding no device is a success with a count of 0, not an error. Opening index 0 then fails as
  // an invalid index, since the list has no first element.
  EXPECT_EQ(result.handle->api().TUSBAUDIO_EnumerateDevices(), TLSTATUS_SUCCESS);
  EXPECT_EQ(result.handle->api().TUSBAUDIO_GetDeviceCount(), 0u);
  TUsbAudioDeviceHandle holder(result.handle);
  EXPECT_EQ(holder.OpenByIndex(0), TUSBAUDIO_STATUS_INVALID_INDEX);
}

}  // namespace
}  // namespace korsdk
