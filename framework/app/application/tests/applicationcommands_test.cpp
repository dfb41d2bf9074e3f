// The application's commands that leave it for the desktop (the settings
// folder, the website, the shortcut list, help) or open a dialog (options,
// the key-mapping editor). The headless presenter records what they ask
// for and opens nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application/application.h"
#include "app/components/rootcomponent.h"
#include "app/options/commandeditoroption.h"
#include "app/options/useroption.h"
#include "app/options/useroptionmanager.h"
#include "app/tests/componenttesting.h"
#include "foundation/storage/attributes.h"
#include "qel/presenter.h"
#include "qel/systemservice.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using ComponentTesting::textOf;
using TestSupport::TemporaryFolder;

std::vector<PresenterRecord> recordsOf(int32_t kind) {
  std::vector<PresenterRecord> found;
  PresenterRecord record;
  for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
    if (record.kind == kind) {
      found.push_back(record);
    }
  }
  return found;
}

// An application whose settings and user-content folders are the test's own.
class ApplicationCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "settings");
    std::filesystem::create_directories(folder / "content");
    QELSetSystemFolder(SystemFolder::kAppSettings, (folder / "settings").c_str());
    QELSetSystemFolder(SystemFolder::kUserContent, (folder / "content").c_str());
    QELGetHeadlessPresenter()->clear();
    application = new Application("cmdtest", String("Corvel"), String("Command Test"));
  }
  void TearDown() override {
    for (UserOption* page : pages) {
      UserOptionManager::instance().getOptions().removeChild(page);
      page->release();
    }
    RootComponent::instance().removeChild(application);
    application->release();
    QELSetSystemFolder(SystemFolder::kAppSettings, nullptr);
    QELSetSystemFolder(SystemFolder::kUserContent, nullptr);
    QELGetHeadlessPresenter()->clear();
  }

  bool command(const char* category, const char* name, uint32_t flags = 0, IUnknown* invoker = nullptr) {
    CommandMsg msg;
    msg.category = category;
    msg.name = name;
    msg.flags = flags;
    msg.invoker = invoker;
    return application->interpretCommand(msg);
  }
  void addPage(UserOption* page) {
    ASSERT_TRUE(UserOptionManager::instance().getOptions().addChild(page));
    pages.push_back(page);
  }
  // The selection that the keyboard commands read from their invoker.
  static Attributes* selection(const char* category, const char* name) {
    auto* arguments = new Attributes;
    if (category != nullptr) {
      arguments->setString("InitialCategory", category);
    }
    if (name != nullptr) {
      arguments->setString("InitialCommand", name);
    }
    return arguments;
  }

  TemporaryFolder folder;
  Application* application = nullptr;
  std::vector<UserOption*> pages;
};

TEST_F(ApplicationCommandTest, SettingsFolderAndWebsiteAreOpenedByTheShell) {
  // Asking whether they can run opens nothing.
  EXPECT_TRUE(command("Help", "Open Settings Folder", CommandMsg::kCheckOnly));
  EXPECT_TRUE(command("Help", "Website", CommandMsg::kCheckOnly));
  EXPECT_EQ(QELGetHeadlessPresenter()->countRecords(), 0);

  // The desktop opens a folder by its Url, not by a bare path.
  EXPECT_TRUE(command("Help", "Open Settings Folder"));
  std::vector<PresenterRecord> opened = recordsOf(PresenterRequest::kOpenLocation);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(std::string(opened[0].text), "file://" + (folder / "settings"));

  // Without an address there is nothing to open.
  EXPECT_TRUE(command("Help", "Website"));
  EXPECT_EQ(recordsOf(PresenterRequest::kOpenLocation).size(), 1u);
  application->setWebsite(String("https://www.corvel.example/gearbay"));
  EXPECT_TRUE(command("Help", "Website"));
  opened = recordsOf(PresenterRequest::kOpenLocation);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_STREQ(opened[1].text, "https://www.corvel.example/gearbay");
}

TEST_F(ApplicationCommandTest, OptionsDialogRunsOnlyWhenNotJustAsked) {
  // Without a page there is no dialog: the command is not offered at all.
  EXPECT_FALSE(command("Application", "Options", CommandMsg::kCheckOnly));
  EXPECT_FALSE(command("Application", "Options"));
  EXPECT_TRUE(recordsOf(PresenterRequest::kDialog).empty());

  addPage(new UserOption(String("CommandTestPage")));
  EXPECT_TRUE(command("Application", "Options", CommandMsg::kCheckOnly));
  EXPECT_TRUE(recordsOf(PresenterRequest::kDialog).empty());
  EXPECT_TRUE(command("Application", "Options"));
  const std::vector<PresenterRecord> dialogs = recordsOf(PresenterRequest::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_STREQ(dialogs[0].name, "Options");
}

// Without an editor page the key-mapping editor runs on its own, opened on
// the invoker's command when both its texts are given, and what the user
// confirms becomes the user's mapping file.
TEST_F(ApplicationCommandTest, KeyMappingEditorOpensOnTheInvokersCommandAndSavesWhatIsConfirmed) {
  struct Case {
    const char* name;
    const char* category;
    const char* command;
    int answer;
    const char* shownSelection;
    bool saved;
  };
  const Case cases[] = {
      {"both texts, confirmed", "File", "Quit", DialogResult::kOkay, "File/Quit", true},
      {"only a category: no selection", "File", nullptr, DialogResult::kOkay, "", true},
      {"cancelled: nothing saved", "File", "Quit", DialogResult::kCancel, "File/Quit", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QELGetHeadlessPresenter()->clear();
    std::filesystem::remove_all(folder / "settings");
    std::filesystem::create_directories(folder / "settings");
    QELGetHeadlessPresenter()->addAnswer(PresenterRequest::kDialog, "KeyMappingEditor", c.answer);
    Attributes* invoker = selection(c.category, c.command);
    EXPECT_TRUE(command("Application", "Keyboard Shortcuts", 0, invoker->asUnknown()));
    invoker->release();
    const std::vector<PresenterRecord> dialogs = recordsOf(PresenterRequest::kDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_STREQ(dialogs[0].name, "KeyMappingEditor");
    EXPECT_STREQ(dialogs[0].text, c.shownSelection);
    EXPECT_EQ(!std::filesystem::is_empty(folder / "settings"), c.saved);
  }
}

TEST_F(ApplicationCommandTest, KeyboardShortcutsGoToTheEditorPageAndAreLeftAloneBesideASchemePage) {
  auto* editorPage = new CommandEditorOption;
  addPage(editorPage);
  Attributes* invoker = selection("File", "Quit");
  EXPECT_TRUE(command("Application", "Keyboard Shortcuts", 0, invoker->asUnknown()));
  const std::vector<PresenterRecord> dialogs = recordsOf(PresenterRequest::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_STREQ(dialogs[0].name, "Options");
  EXPECT_EQ(textOf(UserOptionManager::instance().getOptions().getLastSelected()), "CommandEditorOption");

  // With a scheme page the command is someone else's, even to ask about.
  addPage(new UserOption(String("CommandSchemeOption")));
  QELGetHeadlessPresenter()->clear();
  EXPECT_FALSE(command("Application", "Keyboard Shortcuts", CommandMsg::kCheckOnly, invoker->asUnknown()));
  EXPECT_FALSE(command("Application", "Keyboard Shortcuts", 0, invoker->asUnknown()));
  EXPECT_EQ(QELGetHeadlessPresenter()->countRecords(), 0);
  invoker->release();

  // And the list of shortcuts is the help's topic.
  EXPECT_TRUE(command("Help", "Keyboard Shortcuts"));
  const std::vector<PresenterRecord> help = recordsOf(PresenterRequest::kHelp);
  ASSERT_EQ(help.size(), 1u);
  EXPECT_STREQ(help[0].name, "Keyboard Shortcuts");
  EXPECT_TRUE(recordsOf(PresenterRequest::kOpenLocation).empty());
}

TEST_F(ApplicationCommandTest, ShortcutListIsWrittenToTheUsersFolderAndOpened) {
  EXPECT_TRUE(command("Help", "Keyboard Shortcuts", CommandMsg::kCheckOnly));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "content"));

  EXPECT_TRUE(command("Help", "Keyboard Shortcuts"));
  const std::filesystem::path written = folder / "content/Command Test Keyboard Shortcuts.html";
  ASSERT_TRUE(std::filesystem::exists(written));
  const auto size = std::filesystem::file_size(written);
  EXPECT_GT(size, 0u);
  std::vector<PresenterRecord> opened = recordsOf(PresenterRequest::kOpenLocation);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(std::string(opened[0].text),
            "file://" + folder.path() + "/content/Command%20Test%20Keyboard%20Shortcuts.html");
  EXPECT_TRUE(recordsOf(PresenterRequest::kHelp).empty());

  // Opened again, the list that is there already is left as it is ...
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(written, longAgo);
  EXPECT_TRUE(command("Help", "Keyboard Shortcuts"));
  EXPECT_EQ(std::filesystem::last_write_time(written), longAgo) << "the same list was written again";
  EXPECT_EQ(recordsOf(PresenterRequest::kOpenLocation).size(), 2u);

  // ... and a file that no longer holds it is written anew.
  std::filesystem::resize_file(written, size / 2);
  EXPECT_TRUE(command("Help", "Keyboard Shortcuts"));
  EXPECT_EQ(std::filesystem::file_size(written), size);
  EXPECT_EQ(recordsOf(PresenterRequest::kOpenLocation).size(), 3u);
}

}  // namespace
}  // namespace QEL
