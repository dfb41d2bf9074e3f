// System folders by kind, the identity they are named after, and the calendar clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "filesystemfakes.h"
#include "qel/systemservice.h"

namespace {

using QEL::IUrlBase;
using testfakes::Held;
using testfakes::PathUrl;
using testfakes::text;
namespace Folder = QEL::SystemFolder;

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  ~Environment() {
    // A name without a saved value was not set before the test, so it is unset again and not left
    // as an empty string.
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // null unsets.
  void set(const char* name, const char* value) {
    // Only the first change of a name saves its value. SetUp sets APPDATA and a test may unset it
    // later; saving again then would keep "/data/roaming" in place of the value from before the
    // test.
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name);
      // The text is copied before the change below, because setenv may invalidate the pointer that
      // getenv returned.
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The folders depend on environment variables, the identity and the redirected kinds, all of them
// shared by the whole process. SetUp fixes the first two, TearDown clears the last two, and the
// environment member restores the variables when the fixture is destroyed, after TearDown.
class SystemFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.set("HOME", "/home/tester");
    environment.set("APPDATA", "/data/roaming");
    environment.set("XDG_CONFIG_HOME", "/xdg/config");
    environment.set("PROGRAMDATA", "/data/common");
    environment.set("XDG_CONFIG_DIRS", "/xdg/system");
    environment.set("XDG_DOCUMENTS_DIR", "/home/tester/Docs");
    identify("Corvel", "Gearbay");
  }
  void TearDown() override {
    identify(nullptr, nullptr);
    // A test that redirects another kind must add it to this list, or the redirection carries over
    // into later tests.
    for (uint32_t kind : {Folder::kSettings, Folder::kAppSettings, Folder::kDeployment, Folder::kPlugIns}) {
      QELSetSystemFolder(kind, nullptr);
    }
  }

  static void identify(const char* company, const char* title) {
    // The string objects are temporaries that last until the end of this statement, so the
    // pointers are good for the call only.
    QELGetSystem()->setIdentity(company != nullptr ? text(company).get() : nullptr,
                                title != nullptr ? text(title).get() : nullptr, 0);
  }

  // The folder of the kind, or "<none>".
  static std::string location(uint32_t kind) {
    // The url starts with a path and a type that no found folder has, so the checks below can tell
    // that a refused lookup changed neither.
    Held<PathUrl> url(PathUrl::create("unchanged", IUrlBase::kFile));
    if (!QELGetSystem()->getLocation(*url, kind)) {
      EXPECT_EQ(url->path(), "unchanged");
      EXPECT_EQ(url->getType(), IUrlBase::kFile);
      return "<none>";
    }
    EXPECT_EQ(url->getType(), IUrlBase::kFolder);
    return url->path();
  }

  Environment environment;
};

TEST_F(SystemFoldersTest, EachKindLiesUnderItsEnvironmentFolder) {
  // The settings of the application take company and title, those of the company leave the title
  // out, and user content goes under the title alone.
  const struct {
    uint32_t kind;
    const char* expected;
  } cases[] = {
      {Folder::kSettings, "/data/roaming"},
      {Folder::kAppSettings, "/data/roaming/Corvel/Gearbay"},
      {Folder::kCompanySettings, "/data/roaming/Corvel"},
      {Folder::kCommonSettings, "/data/common/Corvel/Gearbay"},
      {Folder::kUserContent, "/home/tester/Docs/Gearbay"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(location(c.kind), c.expected) << std::hex << c.kind;
  }
}

TEST_F(SystemFoldersTest, KindsAreTheFourCharacterCodesOfTheirNames) {
  // The first character sits in the highest byte: 'A', 'p', 'p', 's' are 0x41, 0x70, 0x70, 0x73.
  EXPECT_EQ(Folder::kAppSettings, 0x41707073u);
  EXPECT_EQ(Folder::kCompanySettings, 0x78417073u);
  EXPECT_EQ(Folder::kCommonSettings, 0x43536574u);
  EXPECT_EQ(Folder::kSettings, 0x53657474u);
}

TEST_F(SystemFoldersTest, WithoutTheVariablesTheXdgFoldersServe) {
  // SetUp sets both families of variables, so the XDG folders show only once these two are gone.
  environment.set("APPDATA", nullptr);
  environment.set("PROGRAMDATA", nullptr);
  EXPECT_EQ(location(Folder::kAppSettings), "/xdg/config/Corvel/Gearbay");
  EXPECT_EQ(location(Folder::kCommonSettings), "/xdg/system/Corvel/Gearbay");

  environment.set("XDG_CONFIG_HOME", nullptr);
  // The list is split at colons and its first absolute entry is taken: "relative/dir" is skipped
  // and "/second/dir" serves.
  environment.set("XDG_CONFIG_DIRS", "relative/dir:/second/dir");
  environment.set("XDG_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(location(Folder::kAppSettings), "/home/tester/.config/Corvel/Gearbay");
  EXPECT_EQ(location(Folder::kCommonSettings), "/second/dir/Corvel/Gearbay");
  EXPECT_EQ(location(Folder::kUserContent), "/home/tester/Documents/Gearbay");

  // With no list at all, the fixed folder /etc/xdg is the last resort.
  environment.set("XDG_CONFIG_DIRS", nullptr);
  EXPECT_EQ(location(Folder::kCommonSettings), "/etc/xdg/Corvel/Gearbay");
}

TEST_F(SystemFoldersTest, RelativeVariablesAreIgnored) {
  // A relative folder would move with the working folder.
  environment.set("APPDATA", "roaming");
  // An empty value counts as not set, so after the relative APPDATA this one is passed over too
  // and the folder comes from HOME.
  environment.set("XDG_CONFIG_HOME", "");
  environment.set("HOME", "/home/tester");
  EXPECT_EQ(location(Folder::kSettings), "/home/tester/.config");
}

TEST_F(SystemFoldersTest, IdentityNamesNeverLeaveTheirFolder) {
  // An empty or null name drops its level from the path. A name that is just "." or ".." becomes
  // "_", while in longer names only the slashes are replaced: "../../etc" turns into ".._.._etc",
  // a single component that cannot climb. Spaces and non-ASCII letters stay.
  const struct {
    const char* company;
    const char* title;
    const char* expected;
  } cases[] = {
      {"Corvel", "", "/data/roaming/Corvel"},
      {"", "Gearbay", "/data/roaming/Gearbay"},
      {nullptr, nullptr, "/data/roaming"},
      {"..", "..", "/data/roaming/_/_"},
      {"../../etc", "a/b", "/data/roaming/.._.._etc/a_b"},
      {".", "Gear bay ü", "/data/roaming/_/Gear bay ü"},
  };
  for (const auto& c : cases) {
    identify(c.company, c.title);
    EXPECT_EQ(location(Folder::kAppSettings), c.expected);
  }
  // Without a title the company names the content folder.
  identify("Corvel", "");
  EXPECT_EQ(location(Folder::kUserContent), "/home/tester/Docs/Corvel");
}

TEST_F(SystemFoldersTest, DeploymentIsTheExecutablesFolderAndHoldsThePlugIns) {
  // On Linux this link leads to the running binary, so the expected folder is right wherever the
  // test was built.
  const std::string executable = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(location(Folder::kDeployment), executable);
  EXPECT_EQ(location(Folder::kPlugIns), executable + "/Plugins");
}

TEST_F(SystemFoldersTest, RedirectedKindsCarryTheKindsBuiltOnThem) {
  QELSetSystemFolder(Folder::kSettings, "/tmp/test-settings");
  QELSetSystemFolder(Folder::kDeployment, "/tmp/test-deploy");
  EXPECT_EQ(location(Folder::kAppSettings), "/tmp/test-settings/Corvel/Gearbay");
  EXPECT_EQ(location(Folder::kCompanySettings), "/tmp/test-settings/Corvel");
  EXPECT_EQ(location(Folder::kPlugIns), "/tmp/test-deploy/Plugins");

  // A redirected kind is used exactly as given, without company and title, and wins over the
  // redirected folder it would otherwise be built on.
  QELSetSystemFolder(Folder::kAppSettings, "/tmp/elsewhere");
  EXPECT_EQ(location(Folder::kAppSettings), "/tmp/elsewhere");

  // Null removes a redirection. Both must go, since either one alone would still keep the folder
  // away from APPDATA.
  QELSetSystemFolder(Folder::kSettings, nullptr);
  QELSetSystemFolder(Folder::kAppSettings, nullptr);
  EXPECT_EQ(location(Folder::kAppSettings), "/data/roaming/Corvel/Gearbay");
}

TEST_F(SystemFoldersTest, UnknownKindsAndMissingHomesLeaveTheUrlAlone) {
  EXPECT_EQ(location(QEL::fourCC("Nope")), "<none>");
  EXPECT_EQ(location(0), "<none>");
  environment.set("XDG_DOCUMENTS_DIR", nullptr);
  environment.set("HOME", "not/absolute");
  // The account's home from the password database stands in.
  const std::string content = location(Folder::kUserContent);
  // Whether the account has a home depends on the machine, so both outcomes pass; what is ruled
  // out is a path made from the relative HOME.
  EXPECT_TRUE(content == "<none>" || (content.front() == '/' && content.find("not/absolute") == std::string::npos))
      << content;
}

// The context points at the time itself, so a test moves the clock by changing its variable,
// without registering the function again.
int64_t fixedTime(void* context) { return *static_cast<int64_t*>(context); }

TEST(SystemClock, CountsMillisecondsSince1970UnlessReplaced) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const int64_t now = QELGetSystem()->getTime();
  EXPECT_GE(now, before);
  // The wide limit allows for a slow machine, yet a clock counting microseconds would overshoot it
  // by far.
  EXPECT_LT(now - before, 60'000);

  int64_t fixed = 1'234'567;
  QELSetSystemTimeFunction(&fixedTime, &fixed);
  EXPECT_EQ(QELGetSystem()->getTime(), 1'234'567);
  fixed = 7;
  EXPECT_EQ(QELGetSystem()->getTime(), 7);
  // A null function brings back the real clock. This has to happen before the test returns,
  // because the registered context is a local variable.
  QELSetSystemTimeFunction(nullptr, &fixed);
  EXPECT_GE(QELGetSystem()->getTime(), before);
}

TEST(SystemService, AnswersItsInterface) {
  void* answered = nullptr;
  EXPECT_EQ(QELGetSystem()->queryInterface(QEL::ISystemService::iid, &answered), QEL::kResultOk);
  EXPECT_EQ(answered, QELGetSystem());
}

}  // namespace
