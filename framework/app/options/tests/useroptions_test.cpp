// Option pages, their lists and the options manager: applying edits,
// listing pages, finding them, running the dialog and remembering the page
// shown last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options/useroptionmanager.h"
#include "app/tests/componenttesting.h"
#include "foundation/object/storage.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/xmlsettings.h"
#include "foundation/storage/attributes.h"
#include "foundation/urls/url.h"
#include "qel/presenter.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using ComponentTesting::textOf;
using TestSupport::Held;

// Test double that writes its calls into a log shared with the test, in the order they arrive. Its
// modified state is fixed at construction, so apply() and reset() leave isModified() answering the
// same.
class Element final : public UserOptionElement {
 public:
  Element(std::vector<std::string>& sharedLog, const char* elementName, bool changed)
      : log(sharedLog), name(elementName), modified(changed) {}
  void reset() override { log.push_back(name + " reset"); }
  bool isModified() const override { return modified; }
  void apply() override { log.push_back(name + " apply"); }

 private:
  // Held by reference, so the vector must outlive the element and the page that owns it.
  std::vector<std::string>& log;
  std::string name;
  bool modified;
};

TEST(UserOption, AppliesOnlyModifiedElementsAndResetsThemAll) {
  std::vector<std::string> log;
  Held<UserOption> page(new UserOption(String("Audio")));
  EXPECT_FALSE(page->needsApply());
  page->setModified(true);
  EXPECT_TRUE(page->needsApply());
  page->reset();
  // reset() clears the flag raised by setModified(), which is why the checks below start from an
  // unmodified page.
  EXPECT_FALSE(page->needsApply());

  page->addElement(new Element(log, "a", false));
  page->addElement(new Element(log, "b", true));
  // The page's own flag is false here, so the answer comes from element "b" alone.
  EXPECT_TRUE(page->needsApply());
  EXPECT_TRUE(page->apply());
  page->reset();
  // "a" has no apply entry because it reports no edits, while reset() reaches both elements in the
  // order they were added.
  EXPECT_EQ(log, (std::vector<std::string>{"b apply", "a reset", "b reset"}));
}

TEST(UserOptionList, CountsChildPagesThenExtraPagesAndSkipsOtherChildren) {
  Held<UserOptionList> list(new UserOptionList);
  // The constructor turns the empty default name into "UserOptions", and the list's title falls
  // back to that name.
  EXPECT_EQ(textOf(list->getName()), "UserOptions");
  EXPECT_EQ(textOf(list->asOptionList()->getTitle()), "UserOptions");

  auto* first = new UserOption(String("First"));
  list->addChild(first);
  // A child that is no page still takes up an index: it is counted, but getOption() answers null
  // for it.
  list->addChild(new Component(String("NotAPage")));
  Held<UserOption> extra(new UserOption(String("Extra"), String("Group\nExtra")));
  list->addExtraOption(extra->asUserOption());

  IUserOptionList* view = list->asOptionList();
  // Two children and one extra page make 3. Index 2 less the 2 children gives extra slot 0, and
  // index 3 gives slot 1, which is past the end.
  ASSERT_EQ(view->countOptions(), 3);
  EXPECT_EQ(view->getOption(0), first->asUserOption());
  EXPECT_EQ(view->getOption(1), nullptr);
  EXPECT_EQ(view->getOption(2), extra->asUserOption());
  EXPECT_EQ(view->getOption(3), nullptr);
  EXPECT_EQ(view->getOption(-1), nullptr);
  EXPECT_TRUE(first->asUserOption()->getTitle().isEmpty());  // no fall-back for pages
  EXPECT_EQ(textOf(extra->asUserOption()->getTitle()), "Group\nExtra");
}

TEST(UserOptionList, StoresOnlyTheLastSelectedPage) {
  Held<UserOptionList> list(new UserOptionList(String("Mine")));
  list->setLastSelected(String("Keys"));
  Held<Attributes> stored(new Attributes);
  list->save(Storage(*stored->asAttributeList()));
  // A single attribute shows that neither the name of the list nor its pages are written along
  // with the selection.
  EXPECT_EQ(stored->countAttributes(), 1);

  // A fresh list starts with no selection, so "Keys" can come from the stored attributes alone.
  Held<UserOptionList> again(new UserOptionList(String("Mine")));
  again->load(Storage(*stored->asAttributeList()));
  EXPECT_EQ(textOf(again->getLastSelected()), "Keys");
}

// The options dialog shows itself through the headless presenter, which
// records it: its name, the index of the list it opens on (style) and the
// number of lists (text).
class OptionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog's auto-save must not reach the user's real settings file.
    Settings::instance()->enableAutoSave(false);
    // dialogsShown() reads from record 0, so records left by an earlier test would be counted as
    // this one's.
    QELGetHeadlessPresenter()->clear();
  }
  void TearDown() override { QELGetHeadlessPresenter()->clear(); }

  struct Shown {
    int index;
    std::string lists;
  };
  // Walks the presenter's records until getRecord() answers false and keeps the dialogs named
  // "Options", in the order they were shown.
  static std::vector<Shown> dialogsShown() {
    std::vector<Shown> shown;
    PresenterRecord record;
    for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
      if (record.kind == PresenterRequest::kDialog && std::string(record.name) == "Options") {
        shown.push_back({record.style, record.text});
      }
    }
    return shown;
  }

  // Built directly rather than through instance(), so each test gets its own main list. The member
  // is constructed before SetUp() runs, and its constructor already reads the settings.
  Held<UserOptionManager> manager{new UserOptionManager};
};

TEST_F(OptionManagerTest, TheMainListIsTitledOptions) {
  EXPECT_EQ(textOf(manager->getOptions().getName()), "UserOptions");
  EXPECT_EQ(textOf(manager->getOptions().getTitle()), "Options");
}

TEST_F(OptionManagerTest, FindsTheFirstPageOfANameInListOrder) {
  auto* main = new UserOption(String("Keys"));
  manager->getOptions().addChild(main);
  Held<UserOptionList> second(new UserOptionList(String("Second")));
  // Same name as the page in the main list. The main list was registered first, so its page must
  // win the search.
  auto* other = new UserOption(String("Keys"));
  second->addChild(other);
  auto* only = new UserOption(String("Colours"));
  second->addChild(only);
  manager->addList(second.get());

  UserOptionList* holder = nullptr;
  EXPECT_EQ(manager->findOption(String("Keys"), &holder), main->asUserOption());
  EXPECT_EQ(holder, &manager->getOptions());
  EXPECT_EQ(manager->findOption(String("Colours"), &holder), only->asUserOption());
  EXPECT_EQ(holder, second.get());
  EXPECT_EQ(manager->findOption(String("Nothing"), &holder), nullptr);
  // holder still points to the second list from the search before, so null here proves that a
  // failed search clears it.
  EXPECT_EQ(holder, nullptr);
}

TEST_F(OptionManagerTest, ShowsNothingWhenEveryListIsEmpty) {
  Held<UserOptionList> empty(new UserOptionList(String("Empty")));
  // The list passed in is not registered, so both it and the main list are checked for pages. The
  // second call passes null, which stands for the main list.
  manager->runDialog(empty.get(), nullptr);
  manager->runDialog(nullptr, nullptr);
  EXPECT_TRUE(dialogsShown().empty());
}

TEST_F(OptionManagerTest, AnUnregisteredListIsShownAfterTheRegisteredOnesOnTheGivenPage) {
  manager->getOptions().addChild(new UserOption(String("General")));
  Held<UserOptionList> extra(new UserOptionList(String("Extra")));
  auto* page = new UserOption(String("Shortcuts"));
  extra->addChild(page);

  manager->runDialog(extra.get(), page->asUserOption());
  // Running the dialog on a list does not register it: this second run sees the main list alone,
  // hence "1" and index 0 below.
  manager->runDialog(nullptr, nullptr);

  const std::vector<Shown> shown = dialogsShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].lists, "2");  // the main list, then the extra one
  EXPECT_EQ(shown[0].index, 1);
  // runDialog() stores the name of the given page in its list before the dialog runs, which is how
  // the page is chosen.
  EXPECT_EQ(textOf(extra->getLastSelected()), "Shortcuts");
  EXPECT_EQ(shown[1].lists, "1");
  EXPECT_EQ(shown[1].index, 0);
}

// A page that tells when the dialog stops showing it.
class ClosingPage final : public UserOption {
 public:
  ClosingPage(std::vector<std::string>& sharedLog, const char* pageName) : UserOption(String(pageName)), log(sharedLog) {}
  // Replaces the empty close() of UserOption and logs to the same vector as the elements, so the
  // order between edits and closing can be checked.
  void close() override { log.push_back(textOf(getName()) + " close"); }

 private:
  std::vector<std::string>& log;
};

// The pages of every list open on the state in force; the dialog's answer
// then reaches them: confirmed, the edits are applied; cancelled, they are
// dropped; then each page is closed.
TEST_F(OptionManagerTest, TheDialogsAnswerAppliesOrDropsThePagesEditsAndClosesThem) {
  // Both rounds use the same manager but a new log each, so whatever a round adds to the main list
  // has to be taken out before the round ends.
  for (bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
    std::vector<std::string> log;
    auto* general = new ClosingPage(log, "General");
    general->addElement(new Element(log, "a", false));
    general->addElement(new Element(log, "b", true));
    manager->getOptions().addChild(general);
    Held<UserOptionList> extra(new UserOptionList(String("Extra")));
    // This page has no elements, so closing is the one thing it logs. It is an extra page, which
    // shows that those are driven like child pages.
    Held<ClosingPage> shortcuts(new ClosingPage(log, "Shortcuts"));
    extra->addExtraOption(shortcuts->asUserOption());
    // Just the confirmed round queues an answer; the other one runs without and expects its edits
    // to be dropped.
    if (confirmed) {
      QELGetHeadlessPresenter()->addAnswer(PresenterRequest::kDialog, "Options", DialogResult::kOkay);
    }
    manager->runDialog(extra.get(), nullptr);
    // The first two resets come from opening the pages. Confirming then applies "b" alone, as "a"
    // is unmodified, whereas cancelling resets both a second time.
    const std::vector<std::string> expected =
        confirmed ? std::vector<std::string>{"a reset", "b reset", "b apply", "General close", "Shortcuts close"}
                  : std::vector<std::string>{"a reset", "b reset", "a reset", "b reset", "General close",
                                             "Shortcuts close"};
    EXPECT_EQ(log, expected);
    // The page refers to this round's log, so it must leave the manager before the log goes out of
    // scope. After the removal the test gives up the page's reference itself.
    manager->getOptions().removeChild(general);
    general->release();
  }
}

// The page shown last is written to the settings file and read back by the
// next manager, as after a restart.
TEST_F(OptionManagerTest, TheLastSelectedPageSurvivesARestartThroughTheSettingsFile) {
  TestSupport::TemporaryFolder folder;
  Url file;
  file.fromPosixPath((folder / "user.settings").c_str(), IUrlBase::kFile);
  // The cast is unchecked: the settings instance must be an XmlSettings for saveFile() and
  // loadFile() to be called on it.
  auto* settings = static_cast<XmlSettings*>(Settings::instance());

  manager->getOptions().setLastSelected(String("CommandEditorOption"));
  // setLastSelected() changes the list alone; this copies the name into the settings section,
  // which is what saveFile() can then write.
  manager->saveSettings();
  ASSERT_TRUE(settings->saveFile(file));
  // Emptying the section in memory makes sure that the name found below was read from the file.
  settings->getAttributes(String("UserOptions"))->removeAll();
  ASSERT_TRUE(settings->loadFile(file));

  // The constructor loads the settings, so the new manager needs no further call to pick up the
  // name.
  Held<UserOptionManager> restarted(new UserOptionManager);
  EXPECT_EQ(textOf(restarted->getOptions().getLastSelected()), "CommandEditorOption");
}

TEST(UserOptionManagerInstance, IsOneAndShutDownDropsThePages) {
  // This test does not use the fixture, so it has to turn off auto-save itself.
  Settings::instance()->enableAutoSave(false);
  UserOptionManager& manager = UserOptionManager::instance();
  EXPECT_EQ(&manager, &UserOptionManager::instance());
  EXPECT_EQ(UserOptionManager::existing(), &manager);
  manager.getOptions().addChild(new UserOption(String("Gone")));
  UserOptionManager::shutDown();
  // The reference is still usable because shutDown() drops the child pages of the main list but
  // does not destroy the manager.
  EXPECT_EQ(manager.getOptions().countOptions(), 0);
}

}  // namespace
}  // namespace QEL
